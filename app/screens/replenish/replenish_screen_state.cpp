/*
 * Collects lines by scanning and sends them as one request. A scan resolves the code, then either
 * raises an existing line or asks for a suggestion and appends a new one; submit checks the lines,
 * makes sure of a warehouse, asks for confirmation and creates the request. These are coroutines,
 * so the screen may close or the lines may change at each co_await, and the code checks again
 * after resuming. Changes that need a redraw are announced through changed().
 */
#include "screens/replenish/replenish_screen_state.h"

#include "scan/barcode_api.h"
#include "scan/scan_feedback.h"
#include "screens/common/warehouse_sheet.h"
#include "state/current_warehouse.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QPointer>
#include <QSet>

using namespace Qt::StringLiterals;

// The runner is given a callback that emits changed(), so the screen can redraw its busy state
// along with the lines.
ReplenishScreenState::ReplenishScreenState(const AppScope& scope, ScreenHost& host, PageFactory historyPage,
                                           QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_historyPage(std::move(historyPage))
    , m_api(m_scope.api)
    , m_submitting(*this, host, [this] { Q_EMIT changed(); }) {}

bool ReplenishScreenState::countAgain(qint64 productId) {
    for (Line& line : m_lines) {
        if (line.productId != productId)
            continue;
        line.requestQty += 1;
        m_scanMessage = line.name + u" 数量 +1"_s;
        return true;
    }
    return false;
}

QCoro::Task<void> ReplenishScreenState::onScan(QString code) {
    // The QPointer lives in the coroutine frame and becomes null if the state is destroyed during
    // a wait. It has to be tested before any member is touched, which is why it comes first in the
    // checks below.
    QPointer<ReplenishScreenState> self(this);
    // The warehouse is read once and kept for the whole scan, so the suggestion is asked for the
    // warehouse that was current when the code came in.
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    if (!warehouse) {
        m_scope.feedback.error();
        m_scanMessage = u"请先选择仓库"_s;
        Q_EMIT changed();
        co_return;
    }
    // In this frame, not the state: the resolution may outlive a closed screen.
    ErpBarcodeApi barcodes(m_scope.api);
    const ErpScanResolution resolved = co_await barcodes.resolve(code);
    if (!self || !m_host.isShown())
        co_return;
    if (!resolved.matched()) {
        m_scope.feedback.error();
        m_scanMessage = u"未识别的条码："_s + code.trimmed();
        Q_EMIT changed();
        co_return;
    }
    const std::optional<ErpScannedProduct> product = resolved.product();
    if (!product) {
        m_scope.feedback.error();
        m_scanMessage = u"条码解析异常"_s;
        Q_EMIT changed();
        co_return;
    }
    // A product already listed keeps the suggestion it came with.
    if (countAgain(product->id)) {
        m_scope.feedback.success();
        Q_EMIT changed();
        co_return;
    }
    const ApiResult<ReplenishSuggestion> answer =
        co_await m_api.suggest(product->id, product->variantId, warehouse->id);
    if (!self || !m_host.isShown())
        co_return;
    // A failed suggestion adds no line; the product can simply be scanned again.
    if (answer.isFailure()) {
        m_scope.feedback.error();
        m_scanMessage = answer.error()->userMessage();
        Q_EMIT changed();
        co_return;
    }
    m_scope.feedback.success();
    // The same product scanned again while its suggestion was on its way:
    // one line, counted twice.
    if (countAgain(product->id)) {
        Q_EMIT changed();
        co_return;
    }
    const ReplenishSuggestion& suggestion = answer.data();
    Line line;
    line.productId = product->id;
    line.name = product->name;
    line.spec = product->spec;
    line.unit = product->unit;
    line.costPrice = product->costPrice;
    line.stockQty = suggestion.stockQty;
    line.safetyQty = suggestion.safetyQty;
    line.suggestQty = suggestion.suggestQty;
    // A suggestion of 8 starts the line at 8, while 0 or less starts it at 1, so that a new line
    // is not refused at submission for its quantity.
    line.requestQty = suggestion.suggestQty > 0 ? suggestion.suggestQty : 1;
    m_lines.append(line);
    if (suggestion.suggestQty > 0)
        m_scanMessage = line.name + u"：现货 "_s + formatQuantity(line.stockQty) + u"，安全库存 "_s +
                        formatQuantity(line.safetyQty) + u"，建议补 "_s + formatQuantity(line.suggestQty);
    else
        m_scanMessage = line.name + u"：现货充足或未设安全库存，请手动填写申请量"_s;
    Q_EMIT changed();
}

void ReplenishScreenState::setRequestText(int index, const QString& text) {
    if (index < 0 || index >= m_lines.size())
        return;
    // Text that does not parse leaves the last good quantity in place: after "12", clearing the
    // field to type anew keeps 12 unless the empty text parses as a number.
    if (const std::optional<double> quantity = parseDecimal(text))
        m_lines[index].requestQty = *quantity;
}

void ReplenishScreenState::removeLine(int index) {
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    Q_EMIT changed();
}

QCoro::Task<void> ReplenishScreenState::submit() {
    // No action means that the runner did not start a submission, so nothing below may run.
    std::optional<ScreenAction> action = m_submitting.start();
    if (!action)
        co_return;
    QPointer<ReplenishScreenState> self(this);
    if (m_lines.isEmpty()) {
        action->fail(u"请先扫码添加需要补货的商品"_s);
        co_return;
    }
    // Negative quantities count as well: 5, 0 and -1 give 2, and a single such line stops the
    // whole request.
    qsizetype zero = 0;
    for (const Line& line : std::as_const(m_lines))
        zero += line.requestQty <= 0 ? 1 : 0;
    if (zero > 0) {
        action->fail(u"有 "_s + QString::number(zero) + u" 项申请数量为 0，请修改后再提交"_s);
        co_return;
    }
    // The warehouse can be gone since the lines were scanned (a count task ended).
    const std::optional<Warehouse> warehouse = co_await requireWarehouse(m_scope, *this, m_host);
    if (!self || !action->shown() || !warehouse)
        co_return;
    ConfirmRequest question;
    question.title = u"提交补货申请？"_s;
    question.message = u"共 "_s + QString::number(m_lines.size()) +
                       u" 项。提交后由老板/采购在后台审核，审核通过自动生成采购单。"_s;
    question.confirmLabel = u"提交"_s;
    const bool confirmed = co_await m_host.confirm(std::move(question));
    if (!self || !action->shown() || !confirmed)
        co_return;

    // The product ids are kept beside the lines sent, because m_lines may have grown by the time
    // the answer arrives.
    QList<ReplenishRequestLine> sent;
    QSet<qint64> sentProducts;
    for (const Line& line : std::as_const(m_lines)) {
        sent.append({line.productId, line.requestQty, line.costPrice});
        sentProducts.insert(line.productId);
    }
    const ApiResult<Json> created = co_await m_api.create(sent, warehouse->id);
    // Returning here leaves m_lines untouched, so a failed request can be submitted again without
    // rescanning.
    if (!self || !action->succeeded(created))
        co_return;
    // Products scanned while the request was on its way stay for the next one.
    m_lines.removeIf([&](const Line& line) { return sentProducts.contains(line.productId); });
    m_scanMessage.clear();
    Q_EMIT changed();
    m_host.toast(ToastKind::success, u"补货申请已提交，等待审核"_s);
}

// Without a factory the history action does nothing.
QCoro::Task<void> ReplenishScreenState::openHistory() {
    if (m_historyPage)
        co_await m_host.openPage(m_historyPage);
}
