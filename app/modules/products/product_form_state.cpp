/*
 * Holds the entered values of one product form and turns them into a request body. request() gives
 * the host callbacks that capture this object, so it must outlive the form built from them. On
 * confirming, the values are copied in by setValues, then save() validates them, sends body() and
 * records any refusal. Local rules and the service write their messages to the same m_fieldErrors,
 * which the feedback callback reads together with m_formError; changed() announces that there is
 * something new to read.
 */
#include "modules/products/product_form_state.h"

#include "util/number_format.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kDefaultUnit = u"件"_s;

QString twoDecimals(double value) {
    return QString::number(value, 'f', 2);
}

// Typed prices that do not read as numbers are sent as 0.
double priceOf(const QString& text) {
    return parseDecimal(text).value_or(0);
}
} // namespace

ProductFormState::ProductFormState(ErpApiClient& client, ScreenHost& host, qint64 storeId,
                                   std::optional<ProductRow> product, QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_product(std::move(product))
    , m_storeId(storeId)
    , m_fieldErrors(fieldCount)
    , m_saving(*this, host, [this] { Q_EMIT changed(); }) {
    // One slot per Field, so that at(field) and m_texts[field] are valid for each of them. The
    // slots of category and enabled stay empty; their values live in m_categoryId and m_enabled.
    m_texts.resize(fieldCount);
    if (m_product) {
        m_texts[name] = m_product->name;
        m_texts[barcode] = m_product->barcode;
        m_texts[code] = m_product->productCode;
        m_texts[spec] = m_product->spec;
        m_texts[unit] = m_product->unit;
        // Prices are kept as the text the input shows: 3.5 becomes "3.50" and is parsed again in
        // validate() and body().
        m_texts[cost] = twoDecimals(m_product->costPrice);
        m_texts[retail] = twoDecimals(m_product->retailPrice);
        m_enabled = m_product->enabled;
    } else {
        m_texts[unit] = kDefaultUnit;
    }
}

FormRequest ProductFormState::request() {
    FormRequest form;
    form.title = isEditing() ? u"编辑商品"_s : u"新增商品"_s;
    form.icon = isEditing() ? u"edit_note"_s : u"add_box"_s;
    form.confirmIcon = u"check"_s;
    form.maxWidth = 640;
    form.maxHeight = 760;
    // Sized before any reference into it is taken. Resizing it later could leave barcodeField,
    // note and the other references dangling.
    form.fields.resize(fieldCount);
    const auto textField = [this, &form](Field field, const QString& label) -> FormField& {
        FormField& input = form.fields[field];
        input.label = label;
        input.initialText = m_texts.at(field);
        return input;
    };
    textField(name, u"商品名称"_s).required = true;
    FormField& barcodeField = textField(barcode, u"条码"_s);
    barcodeField.hint = u"扫码或手输"_s;
    barcodeField.besideNext = true;
    barcodeField.scanTooltip = u"扫码枪录入"_s;
    barcodeField.scanPrompt.title = u"扫描条码"_s;
    barcodeField.scanPrompt.hint = u"用扫码枪扫描，或手动输入条码"_s;
    barcodeField.scanPrompt.icon = u"qr_code_scanner"_s;
    textField(code, u"商品编码"_s);
    textField(spec, u"规格"_s).besideNext = true;
    textField(unit, u"单位"_s);
    for (const Field price : {cost, retail}) {
        FormField& input = textField(price, price == cost ? u"进价"_s : u"零售价"_s);
        input.kind = FormField::Kind::number;
        input.prefix = u"¥"_s;
    }
    form.fields[cost].besideNext = true;
    form.fields[retail].required = true;
    FormField& categoryField = form.fields[category];
    categoryField.label = u"分类"_s;
    categoryField.kind = FormField::Kind::choice;
    categoryField.loadChoices = [this] {
        return loadCategories();
    };
    // A note is written for this change, never shown again.
    FormField& note = form.fields[desc];
    note.label = u"备注"_s;
    note.lines = 2;
    FormField& toggle = form.fields[enabled];
    toggle.label = u"启用该商品"_s;
    toggle.subtitle = u"停用后收银台不可再售出，历史单据不受影响"_s;
    toggle.kind = FormField::Kind::toggle;
    toggle.initialText = m_enabled ? u"1"_s : u"0"_s;

    // The values must be stored first: save() takes no arguments and works from the members alone.
    form.save = [this](QStringList values) {
        setValues(values);
        return save();
    };
    // Called after the state has changed, so it reads the members anew each time; no form error is
    // passed on as an empty string.
    form.feedback = [this] {
        return FormFeedback{m_fieldErrors, m_formError.value_or(QString())};
    };
    return form;
}

// A list shorter than fieldCount is accepted: value() yields an empty string for a missing entry,
// which reads as blank text, no category and a product switched off.
void ProductFormState::setValues(const QStringList& values) {
    for (int field = 0; field < fieldCount; ++field) {
        if (field != category && field != enabled)
            m_texts[field] = values.value(field);
    }
    m_enabled = values.value(enabled) == u"1"_s;
    bool chosen = false;
    // The drop-down's value is the position of the choice as text: "2" picks the third entry of
    // m_categories. toInt returns 0 for text that is no number, so without the chosen flag an
    // untouched drop-down would select the first category. A position outside the list also means
    // no category.
    const int index = values.value(category).toInt(&chosen);
    m_categoryId = chosen && index >= 0 && index < int(m_categories.size())
                       ? std::optional<qint64>(m_categories.at(std::size_t(index)).id)
                       : std::nullopt;
}

QString ProductFormState::text(Field field) const {
    return m_texts.value(field);
}

// Starts from a clean list, which also drops messages the service gave for an earlier save. A
// retail price of 0 passes, -1 is refused, and blank or unreadable text counts as missing.
bool ProductFormState::validate() {
    m_fieldErrors = QStringList(fieldCount);
    if (m_texts.at(name).trimmed().isEmpty())
        m_fieldErrors[name] = u"请输入商品名称"_s;
    const std::optional<double> price = parseDecimal(m_texts.at(retail));
    if (!price)
        m_fieldErrors[retail] = u"请输入零售价"_s;
    else if (*price < 0)
        m_fieldErrors[retail] = u"不能为负"_s;
    // Emitted on success too, so that messages from the attempt before disappear.
    Q_EMIT changed();
    return std::all_of(m_fieldErrors.cbegin(), m_fieldErrors.cend(),
                       [](const QString& message) { return message.isEmpty(); });
}

Json ProductFormState::body() const {
    const auto trimmed = [this](Field field) {
        return m_texts.at(field).trimmed().toStdString();
    };
    Json out = Json::object();
    out["store_id"] = m_storeId;
    out["name"] = trimmed(name);
    out["barcode"] = trimmed(barcode);
    out["product_code"] = trimmed(code);
    out["spec"] = trimmed(spec);
    // A unit of blanks only is sent as the default unit, the same one a new form starts with.
    const QString unitText = m_texts.at(unit).trimmed();
    out["unit"] = (unitText.isEmpty() ? kDefaultUnit : unitText).toStdString();
    out["cost_price"] = priceOf(m_texts.at(cost));
    out["retail_price"] = priceOf(m_texts.at(retail));
    out["desc_cn"] = trimmed(desc);
    out["status"] = m_enabled;
    // With no category chosen the key is left out altogether, not sent as null.
    if (m_categoryId)
        out["category_id"] = *m_categoryId;
    return out;
}

QCoro::Task<QStringList> ProductFormState::loadCategories() {
    // Becomes null if this object is destroyed during the wait. It has to be tested before any
    // member is touched, which is why it comes first in the condition below.
    QPointer<ProductFormState> self(this);
    // In this frame, not the state: the form may close while the list is on its way.
    ProductApi api(m_client);
    const ApiResult<std::vector<ProductCategory>> answer = co_await api.categories();
    // Without categories the form still saves, so a failure is not worth a word.
    if (!self || answer.isFailure())
        co_return QStringList();
    // Stored in the same order as the names returned, because setValues() turns a position in that
    // list back into an id.
    m_categories = answer.data();
    Q_EMIT changed();
    QStringList names;
    for (const ProductCategory& entry : m_categories)
        names.append(entry.name);
    co_return names;
}

QCoro::Task<bool> ProductFormState::save() {
    // Start before validating: while another save runs there is no action, and this call ends
    // without touching the messages on display.
    std::optional<ScreenAction> action = m_saving.start();
    if (!action)
        co_return false;
    if (!validate())
        co_return false;
    m_formError.reset();
    Q_EMIT changed();
    ProductApi api(m_client);
    const std::optional<qint64> id = m_product ? std::optional<qint64>(m_product->id) : std::nullopt;
    const ApiResult<Json> saved = co_await api.save(id, body());
    // Once the screen is no longer shown the answer is dropped: the result is false even if the
    // service took the product, and no member is written.
    if (!action->shown())
        co_return false;
    if (saved.isFailure()) {
        m_formError = saved.error()->displayText();
        // Runs on messages that validate() has just emptied, so only the service's own remain. The
        // signal follows once both kinds of error are in place.
        showServiceFieldErrors(*saved.error());
        Q_EMIT changed();
        co_return false;
    }
    co_return true;
}

void ProductFormState::showServiceFieldErrors(const ApiException& error) {
    // The body's keys, by the field that holds each.
    static const QList<QPair<QString, Field>> kKeys{{u"name"_s, name},           {u"barcode"_s, barcode},
                                                    {u"product_code"_s, code},   {u"spec"_s, spec},
                                                    {u"unit"_s, unit},           {u"cost_price"_s, cost},
                                                    {u"retail_price"_s, retail}, {u"category_id"_s, category},
                                                    {u"desc_cn"_s, desc}};
    if (!error.fieldErrors)
        return;
    // Only the first message for a key is kept. Keys not listed above, such as "store_id" or
    // "status", have no field to appear under and are skipped.
    for (const auto& [key, messages] : *error.fieldErrors)
        for (const auto& [bodyKey, field] : kKeys)
            if (key == bodyKey && !messages.isEmpty())
                m_fieldErrors[field] = messages.first();
}
