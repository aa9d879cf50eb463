/*
 * Looks a status code up in a fixed table and paints the pill with the colour and label found
 * there.
 */
#include "controls/pda_status_chip.h"

#include "tokens/typography.h"

#include <array>

using namespace Qt::StringLiterals;

namespace {
struct Row {
    QStringView code;
    QRgb color;
    QStringView label;
};

// The size must match the rows: with a row too few, the blank last entry would match an empty
// status.
constexpr std::array<Row, 11> kTable{{
    {u"draft", 0xFF9E9E9E, u"草稿"},
    {u"receiving", 0xFF1976D2, u"验收中"},
    {u"pending", 0xFFF57C00, u"待处理"},
    {u"picking", 0xFF1976D2, u"拣货中"},
    {u"submitted", 0xFF7B1FA2, u"待审核"},
    {u"approved", 0xFF388E3C, u"已通过"},
    {u"converted", 0xFF00796B, u"已转采购"},
    {u"rejected", 0xFFD32F2F, u"已拒收"},
    {u"completed", 0xFF388E3C, u"已完成"},
    {u"confirmed", 0xFF388E3C, u"已确认"},
    {u"cancelled", 0xFF9E9E9E, u"已作废"},
}};
} // namespace

PdaStatusChip::Entry PdaStatusChip::entry(const QString& status) {
    // "draft" gives grey and "草稿"; "Draft" matches no row and comes back as its own label.
    for (const Row& row : kTable) {
        if (row.code == status)
            return {QColor::fromRgba(row.color), row.label.toString()};
    }
    return {QColor::fromRgba(0xFF616161), status};
}

PdaStatusChip::PdaStatusChip(const QString& status, const QString& statusText, QWidget* parent)
    : ErpStatusBadge(Look{ErpText::font(13, 600), 0, QMargins(8, 2, 8, 2), 0.40}, parent) {
    setObjectName(u"statusChip"_s);
    setStatus(status, statusText);
}

void PdaStatusChip::setStatus(const QString& status, const QString& statusText) {
    const Entry row = entry(status);
    m_status = status;
    // A text from the caller replaces the label only; the colour still follows the code.
    setPill(statusText.isEmpty() ? row.label : statusText, row.color);
}
