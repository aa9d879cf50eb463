/*
 * Keeps the entries of a purchase order and carries them from loading the options, through
 * searching and editing lines, to the posted order. Changes are announced with changed(), on which
 * the view reads everything again. The calls that wait for an answer or a choice check afterwards
 * that the form is still shown before they touch it. Searches are numbered so that a late answer
 * can't replace a newer one, and a save goes out with a key tied to its exact body.
 */
#include "modules/purchases/purchase_create_view_state.h"

#include "api/pda_api.h"
#include "modules/common/module_json.h"
#include "modules/purchases/purchase_api.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QPointer>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The unit of a product that names none; the service assumes it when no unit is sent.
QString defaultUnit() {
    return u"件"_s;
}

// Cents as the form writes them, read back.
double roundToCents(double value) {
    // Goes through text, so 0.1 + 0.2, which is 0.30000000000000004 in binary, becomes "0.30" and
    // then 0.3.
    return QString::number(value, 'f', 2).toDouble();
}

// Whole numbers go out without a fraction (2, not 2.0).
Json number(double value) {
    // Below 1e15 a whole double fits qint64 exactly; larger, infinite or NaN values stay doubles,
    // as casting them could be undefined.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15)
        return Json(qint64(value));
    return Json(value);
}

QString nameOf(const std::vector<Json>& options, std::optional<qint64> id) {
    if (!id)
        return {};
    for (const Json& option : options)
        if (jsonIntTruncOrNull(jsonAt(option, "id")) == id)
            return jsonText(jsonAt(option, "name"));
    return {};
}

std::optional<qint64> firstId(const std::vector<Json>& options) {
    // Looks at the first option alone: if its id is no JSON number, nothing is chosen.
    if (options.empty() || !jsonAt(options.front(), "id").is_number())
        return std::nullopt;
    return jsonIntTruncOrNull(jsonAt(options.front(), "id"));
}
} // namespace

double PurchaseCreateViewState::Line::subtotal() const {
    // Each line is rounded before total() adds them: 0.3 at 1.11 is 0.333 and counts as 0.33, so
    // three such lines make 0.99, where the raw sum 0.999 would read 1.00.
    return roundToCents(qty * price);
}

PurchaseCreateViewState::PurchaseCreateViewState(const AppScope& scope, ScreenHost& host, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_saving(*this, host, [this] { Q_EMIT changed(); })
    , m_choosing(*this, host) {}

PurchaseCreateViewState::~PurchaseCreateViewState() {
    // A search still waiting for the typing pause holds this object's pointer, so it is dropped
    // first.
    m_debouncer.cancel();
}

QString PurchaseCreateViewState::warehouseName() const {
    return nameOf(m_warehouses, m_warehouseId);
}

QString PurchaseCreateViewState::supplierName() const {
    return nameOf(m_suppliers, m_supplierId);
}

double PurchaseCreateViewState::total() const {
    double sum = 0;
    for (const Line& line : m_items)
        sum += line.subtotal();
    // The sum of cents, without the binary noise of adding them up.
    return roundToCents(sum);
}

QCoro::Task<void> PurchaseCreateViewState::loadOptions() {
    QPointer<PurchaseCreateViewState> self(this);
    PurchaseApi api(m_scope.api);
    // QCoro tasks start when called, so both requests are under way before the first co_await.
    QCoro::Task<ApiResult<PurchaseApi::Rows>> warehouseRequest = api.warehouses();
    QCoro::Task<ApiResult<PurchaseApi::Rows>> supplierRequest = api.suppliers();
    const ApiResult<PurchaseApi::Rows> warehouses = co_await std::move(warehouseRequest);
    const ApiResult<PurchaseApi::Rows> suppliers = co_await std::move(supplierRequest);
    // The order matters: m_host is a member and can't be read once self is gone.
    if (!self || !m_host.isShown())
        co_return;
    m_loadingOptions = false;
    if (warehouses.isSuccess())
        m_warehouses = warehouses.data();
    if (suppliers.isSuccess())
        m_suppliers = suppliers.data();
    // A choice made while the lists were loading is kept. After a failed request the list is still
    // empty and nothing is chosen.
    if (!m_warehouseId)
        m_warehouseId = firstId(m_warehouses);
    if (!m_supplierId)
        m_supplierId = firstId(m_suppliers);
    if (warehouses.isFailure())
        m_error = u"仓库加载失败："_s + warehouses.error()->userMessage();
    else if (suppliers.isFailure())
        m_error = u"供应商加载失败："_s + suppliers.error()->userMessage();
    Q_EMIT changed();
}

void PurchaseCreateViewState::setWarehouseId(qint64 id) {
    m_warehouseId = id;
    Q_EMIT changed();
}

void PurchaseCreateViewState::setSupplierId(qint64 id) {
    m_supplierId = id;
    Q_EMIT changed();
}

QCoro::Task<void> PurchaseCreateViewState::chooseWarehouse() {
    std::optional<ScreenAction> action = m_choosing.start();
    if (!action)
        co_return;
    ChoiceRequest request;
    request.title = u"入库仓库"_s;
    request.emptyText = u"暂无仓库"_s;
    for (const Json& warehouse : m_warehouses)
        request.items.append({u"warehouse"_s, jsonText(jsonAt(warehouse, "name")), {}, {}});
    // The sheet answers with an index into the list it was given, so that list is kept here in
    // case loadOptions() replaces the member meanwhile.
    const std::vector<Json> options = m_warehouses;
    const std::optional<int> chosen = co_await m_host.choose(std::move(request));
    if (!action->shown() || !chosen || *chosen < 0 || size_t(*chosen) >= options.size())
        co_return;
    if (const std::optional<qint64> id = jsonIntTruncOrNull(jsonAt(options.at(size_t(*chosen)), "id")))
        setWarehouseId(*id);
}

QCoro::Task<void> PurchaseCreateViewState::chooseSupplier() {
    std::optional<ScreenAction> action = m_choosing.start();
    if (!action)
        co_return;
    ChoiceRequest request;
    request.title = u"供应商"_s;
    request.emptyText = u"暂无供应商"_s;
    for (const Json& supplier : m_suppliers)
        request.items.append({u"local_shipping"_s, jsonText(jsonAt(supplier, "name")), {}, {}});
    const std::vector<Json> options = m_suppliers;
    const std::optional<int> chosen = co_await m_host.choose(std::move(request));
    if (!action->shown() || !chosen || *chosen < 0 || size_t(*chosen) >= options.size())
        co_return;
    if (const std::optional<qint64> id = jsonIntTruncOrNull(jsonAt(options.at(size_t(*chosen)), "id")))
        setSupplierId(*id);
}

void PurchaseCreateViewState::setSearchText(const QString& text) {
    m_searchText = text;
    m_debouncer.run([this] { fireAndForget(doSearch(m_searchText)); });
}

QCoro::Task<void> PurchaseCreateViewState::submitSearch() {
    // Without this the pending pause would search the same text a second time.
    m_debouncer.cancel();
    co_await doSearch(m_searchText);
}

QCoro::Task<void> PurchaseCreateViewState::doSearch(QString text) {
    // A pause in typing can end after the form was closed.
    if (!m_host.isShown())
        co_return;
    const QString trimmed = text.trimmed();
    // Counted for empty text too, so that clearing the box outdates a search under way. If "ab" is
    // 1 and "abc" is 2, a late answer to "ab" finds 2 and leaves without touching the spinner or
    // hits of the newer search.
    const int generation = ++m_searchGeneration;
    if (trimmed.isEmpty()) {
        m_searching = false;
        m_results.clear();
        Q_EMIT changed();
        co_return;
    }
    QPointer<PurchaseCreateViewState> self(this);
    m_searching = true;
    Q_EMIT changed();
    PurchaseApi api(m_scope.api);
    const ApiResult<PurchaseApi::Rows> answer = co_await api.searchProducts(trimmed);
    if (!self || !m_host.isShown() || generation != m_searchGeneration)
        co_return;
    const PurchaseApi::Rows hits = answer.isSuccess() ? answer.data() : PurchaseApi::Rows();
    m_searching = false;
    // Scanning "690123" with one hit of that barcode adds it and empties the box for the next
    // scan. A single hit found by name is only listed, to be tapped.
    if (hits.size() == 1 && jsonText(jsonAt(hits.front(), "barcode")) == trimmed) {
        add(hits.front());
        clearSearch();
    } else {
        m_results = hits;
    }
    Q_EMIT changed();
}

void PurchaseCreateViewState::add(const Json& product) {
    const qint64 id = jsonId(jsonAt(product, "id"));
    if (id <= 0)
        return;
    for (Line& line : m_items) {
        // One line per product: scanning the same one three times gives quantity 3, at the price
        // the line already has.
        if (line.productId == id) {
            line.qty += 1;
            Q_EMIT changed();
            return;
        }
    }
    Line line;
    line.productId = id;
    line.name = jsonText(jsonAt(product, "name"));
    const Json& unit = jsonAt(product, "unit");
    line.unit = unit.is_string() && !unit.get<std::string>().empty() ? jsonText(unit) : defaultUnit();
    const double cost = numOrZero(jsonAt(product, "cost_price"));
    // A cost of 12.5 is taken as it is; a cost of 0 or none falls back to the retail price, and
    // without either the price is 0.
    line.price = cost > 0 ? cost : numOrZero(jsonAt(product, "retail_price"));
    m_items.append(line);
    Q_EMIT changed();
}

void PurchaseCreateViewState::pickResult(int index) {
    if (index < 0 || size_t(index) >= m_results.size())
        return;
    // A copy, because clearSearch() empties the list it comes from.
    const Json product = m_results.at(size_t(index));
    clearSearch();
    add(product);
    Q_EMIT changed();
}

void PurchaseCreateViewState::clearSearch() {
    m_debouncer.cancel();
    // An answer still on its way belongs to the text just cleared.
    ++m_searchGeneration;
    m_searching = false;
    m_searchText.clear();
    m_results.clear();
}

void PurchaseCreateViewState::submitQuantity(int index, const QString& text) {
    if (index < 0 || index >= m_items.size())
        return;
    const std::optional<double> qty = parseDecimal(text);
    // "3" sets the quantity, "0" or a negative number removes the line.
    if (qty && *qty > 0)
        m_items[index].qty = *qty;
    else if (qty)
        m_items.removeAt(index);
    // Also without a number: the field goes back to the quantity it had.
    Q_EMIT changed();
}

void PurchaseCreateViewState::submitPrice(int index, const QString& text) {
    if (index < 0 || index >= m_items.size())
        return;
    if (const std::optional<double> price = parseDecimal(text))
        m_items[index].price = *price;
    Q_EMIT changed();
}

void PurchaseCreateViewState::removeLine(int index) {
    if (index < 0 || index >= m_items.size())
        return;
    m_items.removeAt(index);
    Q_EMIT changed();
}

Json PurchaseCreateViewState::saveBody() const {
    Json items = Json::array();
    for (const Line& line : m_items) {
        Json item = Json::object();
        item["product_id"] = line.productId;
        item["quantity"] = number(line.qty);
        item["unit_price"] = number(line.price);
        item["subtotal"] = number(line.subtotal());
        // The unit is sent only when it differs from the default, which the service assumes.
        if (line.unit != defaultUnit())
            item["unit_name"] = line.unit.toStdString();
        items.push_back(std::move(item));
    }
    Json body = Json::object();
    body["warehouse_id"] = m_warehouseId ? Json(*m_warehouseId) : Json();
    body["supplier_id"] = m_supplierId ? Json(*m_supplierId) : Json();
    body["total_amount"] = number(total());
    body["notes"] = m_notes.trimmed().toStdString();
    body["items"] = std::move(items);
    return body;
}

QString PurchaseCreateViewState::idempotencyKeyFor(const Json& body) {
    // Only the last body is remembered: changing a quantity from 2 to 3 between tries makes a new
    // key, while an unchanged retry reuses the old one.
    if (m_idempotencyKey.isEmpty() || body != m_keyedBody) {
        m_idempotencyKey = PdaApi::newIdempotencyKey();
        m_keyedBody = body;
    }
    return m_idempotencyKey;
}

QCoro::Task<void> PurchaseCreateViewState::save() {
    if (m_saving.busy())
        co_return;
    QString refusal;
    // The first thing missing is named, and nothing is sent.
    if (!m_supplierId)
        refusal = u"请选择供应商"_s;
    else if (!m_warehouseId)
        refusal = u"请选择入库仓库"_s;
    else if (m_items.isEmpty())
        refusal = u"请至少添加一个商品"_s;
    if (!refusal.isEmpty()) {
        m_error = refusal;
        Q_EMIT changed();
        co_return;
    }
    std::optional<ScreenAction> action = m_saving.start();
    if (!action)
        co_return;
    m_error.reset();
    Q_EMIT changed();
    const Json body = saveBody();
    PurchaseApi api(m_scope.api);
    const ApiResult<Json> answer = co_await api.create(body, idempotencyKeyFor(body), m_saveTimeout);
    if (!action->shown())
        co_return;
    // Finished before changed() goes out, since the view reads saving() from this runner.
    action->finish();
    if (answer.isSuccess()) {
        m_host.closeScreen(true);
        co_return;
    }
    // The entries stay as they were, so saving again sends the same body under the same key.
    m_error = answer.error()->displayText();
    Q_EMIT changed();
}
