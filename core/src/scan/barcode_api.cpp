/*
 * Asks the service what a scanned code stands for and reduces its JSON answer to an error text or
 * a hit. resolve() trims and posts the code, checks the shape of the answer and fills the hit;
 * product() then turns a matched hit into a flat record.
 */
#include "scan/barcode_api.h"

using namespace Qt::StringLiterals;

namespace {
std::optional<QString> textOrNothing(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || it->is_null() || it->is_object() || it->is_array())
        return std::nullopt;
    return jsonText(*it);
}

// Gives a reference into `object`, or to one shared null when the key is missing, so `object` must
// outlive the result.
const Json& member(const Json& object, const char* key) {
    static const Json null;
    const auto it = object.find(key);
    return it == object.end() ? null : *it;
}
} // namespace

std::optional<ErpScannedProduct> ErpScanResolution::product() const {
    if (!matched())
        return std::nullopt;
    static const Json kNone;
    const Json& product = hit->product ? *hit->product : kNone;
    const std::optional<qint64> id = jsonIntOrNull(member(product, "id"));
    if (!id)
        return std::nullopt;
    ErpScannedProduct scanned;
    scanned.id = *id;
    scanned.name = jsonText(member(product, "name"));
    scanned.spec = jsonText(member(product, "spec"));
    scanned.unit = jsonText(member(product, "unit"));
    scanned.costPrice = jsonDouble(member(product, "cost_price"));
    scanned.variantId = hit->variantId;
    scanned.boxInner = hit->boxInner;
    return scanned;
}

const ErpScanHit& ErpScanHit::noMatch() {
    static const ErpScanHit none;
    return none;
}

QCoro::Task<ErpScanResolution> ErpBarcodeApi::resolve(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return ErpScanResolution{u"条码为空"_s, std::nullopt};

    Json body = Json::object();
    body["barcode"] = trimmed.toStdString();
    const ApiResult<Json> result = co_await m_api.post(u"/products/by-code"_s, body);
    if (!result.isSuccess())
        co_return ErpScanResolution{result.error()->userMessage(), std::nullopt};

    const Json& answer = result.data();
    const Json& data = member(answer, "data");
    // Takes the answer wrapped or bare: {"data": {"matched": true}} and {"matched": true} are read
    // alike.
    const Json& b = data.is_null() ? answer : data;
    // Only a JSON true counts, so 1 or "true" is no match. The type test has to come before
    // get<bool>(), which throws on other types. A match without a product object is no match
    // either.
    if (!b.is_object() || !member(b, "matched").is_boolean() || !member(b, "matched").get<bool>() ||
        !member(b, "product").is_object())
        co_return ErpScanResolution{std::nullopt, ErpScanHit::noMatch()};

    ErpScanHit hit;
    hit.matched = true;
    hit.product = member(b, "product");
    hit.kind = textOrNothing(b, "kind");
    hit.unitName = textOrNothing(b, "unit_name");
    hit.unitRate = jsonDoubleOrNull(member(b, "unit_rate"));
    hit.boxInner = jsonIntOrNull(member(b, "box_inner"));
    hit.variantId = jsonIntOrNull(member(b, "variant_id"));
    if (member(b, "variant").is_object())
        hit.variant = member(b, "variant");
    co_return ErpScanResolution{std::nullopt, hit};
}
