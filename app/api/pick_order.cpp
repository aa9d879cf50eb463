/*
 * Turns the service's JSON for pick orders into plain structs and derives a few values from them.
 * PickOrder::fromJson decodes each object in "items" with PickLine::fromJson, which fills its
 * DocumentLine part first. pickAge works on a decoded PickSummary and PickScan::pickedAfter on a
 * decoded scan. No state is kept between calls.
 */
#include "api/pick_order.h"

#include "util/json_num.h"

using namespace Qt::StringLiterals;

namespace {
constexpr qint64 kUrgentMinutes = 60;

// Gives an invalid QDateTime for a value that is not a string or does not parse, which pickAge
// checks for. A text without an offset is read as local time.
QDateTime dateTimeOf(const Json& value) {
    if (!value.is_string())
        return {};
    // Trimmed first, since leading spaces would shift the separator away from position 10.
    QString text = jsonText(value).trimmed();
    // The service writes "2025-03-07 09:30:00"; ISO readers want the "T".
    if (text.size() > 10 && text.at(10) == u' ')
        text[10] = u'T';
    return QDateTime::fromString(text, Qt::ISODate);
}

// Shared by pickAge and PickOrder::isEditable: a status added here makes orders both editable and
// able to turn urgent.
bool isWorkable(const QString& status) {
    return status == u"pending"_s || status == u"picking"_s;
}
} // namespace

PickSummary PickSummary::fromJson(const Json& pick) {
    PickSummary out;
    out.id = jsonId(jsonAt(pick, "id"));
    out.pickNo = jsonFirstText(pick, {"pick_no"}, u"-"_s);
    out.status = jsonFirstText(pick, {"status"}, QString());
    out.itemCount = jsonIntTruncOrNull(jsonAt(pick, "item_count")).value_or(0);
    out.createdAt = dateTimeOf(jsonAt(pick, "created_at"));
    out.customerName = jsonFirstText(pick, {"customer_name"}, QString());
    return out;
}

// 3659 seconds give 60 minutes: the text is "1小时前" but the order is not urgent yet, which takes
// 61. A creation time later than `now` gives zero or negative minutes, so no text and no urgency.
PickAge pickAge(const PickSummary& pick, const QDateTime& now) {
    PickAge age;
    if (pick.createdAt.isValid())
        age.minutes = pick.createdAt.secsTo(now) / 60; // cut toward zero
    age.urgent = age.minutes > kUrgentMinutes && isWorkable(pick.status);
    if (age.minutes > 0)
        age.text = age.minutes < 60 ? QString::number(age.minutes) + u"分钟前"_s
                                    : QString::number(age.minutes / 60) + u"小时前"_s;
    return age;
}

PickLine PickLine::fromJson(const Json& line) {
    PickLine out;
    // Assigns only the base part; the fields of PickLine itself are filled below.
    static_cast<DocumentLine&>(out) = DocumentLine::fromJson(line);
    out.requiredQty = jsonDouble(jsonAt(line, "required_qty"));
    out.pickedQty = jsonDouble(jsonAt(line, "picked_qty"));
    out.batchNo = jsonFirstText(line, {"batch_no"}, QString());
    out.expiryDate = jsonFirstText(line, {"expiry_date"}, QString());
    return out;
}

bool PickOrder::isEditable() const {
    return isWorkable(status);
}

PickOrder PickOrder::fromJson(const Json& pick) {
    PickOrder out;
    out.pickNo = jsonFirstText(pick, {"pick_no"}, QString());
    out.status = jsonFirstText(pick, {"status"}, QString());
    const Json& items = jsonAt(pick, "items");
    if (items.is_array())
        for (const Json& item : items)
            if (item.is_object())
                out.lines.push_back(PickLine::fromJson(item));
    return out;
}

// Counts from the argument, not from pickedQty or remainQty. With 30 required and cartons of 12,
// scans lead from 0 to 12, 24 and then 30, since the last 6 are less than a carton. A boxInner of
// 0 takes all that is left at once.
double PickScan::pickedAfter(double picked) const {
    const double remain = requiredQty - picked;
    if (remain <= 0)
        return picked;
    return picked + (boxInner > 0 && boxInner <= remain ? boxInner : remain);
}

PickScan PickScan::fromJson(const Json& answer) {
    PickScan out;
    out.itemId = jsonId(jsonAt(answer, "item_id"));
    out.requiredQty = jsonDouble(jsonAt(answer, "required_qty"));
    out.pickedQty = jsonDouble(jsonAt(answer, "picked_qty"));
    out.remainQty = jsonDouble(jsonAt(answer, "remain_qty"));
    out.boxInner = jsonDouble(jsonAt(answer, "box_inner"));
    out.productName = jsonFirstText(answer, {"product_name"}, QString());
    return out;
}
