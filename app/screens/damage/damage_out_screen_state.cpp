/*
 * Collects scanned goods into lines and books them as one stock adjustment in two requests,
 * creation and then confirmation. Scans, quantity answers and removals edit m_lines and emit
 * changed(). submit() turns the type, reason and lines into a draft for the offline queue, and
 * only a creation that was sent and answered with an id goes on to confirmCreated(). The waits in
 * onScan() and submit() can outlast the screen, so both check for that before touching members
 * again.
 */
#include "screens/damage/damage_out_screen_state.h"

#include "scan/scan_feedback.h"
#include "screens/common/warehouse_sheet.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// The first entry of adjustmentTypes() is preselected, so that list must not be empty. Questions
// have a runner apart from submissions, so an open quantity question does not make busy() true.
DamageOutScreenState::DamageOutScreenState(const AppScope& scope, ScreenHost& host, PageFactory historyPage,
                                           QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_historyPage(std::move(historyPage))
    , m_type(adjustmentTypes().constFirst())
    , m_submitting(*this, host, [this] { Q_EMIT changed(); })
    , m_questions(*this, host) {}

void DamageOutScreenState::setType(const QString& code) {
    if (code == m_type.code)
        return;
    m_type = adjustmentType(code);
    Q_EMIT changed();
}

// Adds the quantities whatever their units: a line of 2 boxes and a line of 3 pieces give 5.
double DamageOutScreenState::totalQty() const {
    double total = 0;
    for (const Line& line : m_lines)
        total += line.qty;
    return total;
}

QCoro::Task<void> DamageOutScreenState::onScan(QString code) {
    QPointer<DamageOutScreenState> self(this);
    // In this frame, not the state: the resolution may outlive a closed screen.
    ErpBarcodeApi barcodes(m_scope.api);
    const ErpScanResolution resolved = co_await barcodes.resolve(code);
    // The order matters: m_host is a member, so it may be read only once self is known to be
    // alive.
    if (!self || !m_host.isShown())
        co_return;
    const std::optional<ErpScannedProduct> product = resolved.product();
    if (!product) {
        m_scope.feedback.error();
        m_scanMessage = u"未识别的条码："_s + code.trimmed();
        Q_EMIT changed();
        co_return;
    }
    m_scope.feedback.success();
    // Keeps one line per product id, which editLine() relies on to find its line again. A repeated
    // scan takes 1 to 2 and leaves the name, unit and cost price of the first scan.
    for (Line& line : m_lines) {
        if (line.productId != product->id)
            continue;
        line.qty += 1;
        m_scanMessage = line.name + u" 数量 +1"_s;
        Q_EMIT changed();
        co_return;
    }
    Line line;
    line.productId = product->id;
    line.name = product->name;
    line.spec = product->spec;
    line.unit = product->unit;
    line.costPrice = product->costPrice;
    m_lines.append(line);
    // A box code still adds one unit: the clerk corrects the quantity.
    m_scanMessage = u"已添加 "_s + line.name;
    // The hint appears from 2 units per box: a box of 12 adds （箱码：1箱=12）, while the quantity stays
    // 1.
    if (product->boxInner && *product->boxInner >= 2)
        m_scanMessage += u"（箱码：1箱="_s + QString::number(*product->boxInner) + u"）"_s;
    Q_EMIT changed();
}

QCoro::Task<void> DamageOutScreenState::editLine(int index) {
    if (index < 0 || index >= m_lines.size())
        co_return;
    std::optional<ScreenAction> action = m_questions.start();
    if (!action)
        co_return;
    const Line line = m_lines.at(index);
    QuantityRequest request;
    request.itemName = line.name;
    request.title = u"数量"_s;
    request.unit = line.unit;
    request.initial = line.qty;
    const std::optional<double> answer = co_await m_host.askQuantity(std::move(request));
    // A dismissed question, zero or a negative number leaves the old quantity; removing a line
    // goes through removeLine().
    if (!action->shown() || !answer || *answer <= 0)
        co_return;
    // Lines may have been removed or added while the question was open.
    for (Line& current : m_lines)
        if (current.productId == line.productId)
            current.qty = *answer;
    Q_EMIT changed();
}

void DamageOutScreenState::removeLine(int index) {
    if (index < 0 || index >= m_lines.size())
        return;
    m_lines.removeAt(index);
    Q_EMIT changed();
}

QCoro::Task<void> DamageOutScreenState::submit() {
    std::optional<ScreenAction> action = m_submitting.start();
    if (!action)
        co_return;
    QPointer<DamageOutScreenState> self(this);
    const std::optional<Warehouse> warehouse = co_await requireWarehouse(m_scope, *this, m_host);
    if (!self || !action->shown() || !warehouse)
        co_return;
    // Checked after the wait for the warehouse, since lines can still be scanned or removed during
    // it.
    if (m_lines.isEmpty()) {
        action->fail(u"请先扫码添加货品"_s);
        co_return;
    }
    // Copies, so the question and the draft agree on type and reason even if either is changed
    // while the question is open. Trimming makes a reason of spaces count as empty.
    const AdjustmentType type = m_type;
    const QString reason = m_reason.trimmed();
    if (type.outbound && reason.isEmpty()) {
        action->fail(u"请填写"_s + type.label + u"原因（如：破损、丢失、报废）"_s);
        co_return;
    }
    ConfirmRequest question;
    question.title = u"确认提交"_s + type.label + u"？"_s;
    // Gives the number of lines and the sum of units separately: lines of 2 and 3 units read as 2
    // items, 5 in total.
    question.message = u"共 "_s + QString::number(m_lines.size()) + u" 项、合计 "_s +
                       formatQuantity(totalQty()) + u"。提交后"_s + (type.outbound ? u"扣减"_s : u"增加"_s) +
                       u"库存，不可撤销。"_s;
    question.confirmLabel = u"确认提交"_s;
    question.danger = type.outbound;
    const bool confirmed = co_await m_host.confirm(std::move(question));
    if (!self || !action->shown() || !confirmed)
        co_return;

    // Each line carries the cost price taken at its first scan, not one looked up now.
    PdaAdjustDraft draft;
    draft.type = type.code;
    draft.typeLabel = type.label;
    draft.warehouseId = warehouse->id;
    draft.reason = reason;
    for (const Line& line : m_lines)
        draft.lines.append({line.productId, line.qty, line.costPrice});
    // The queue keeps it when the network is down, even if the screen closes meanwhile.
    const PdaSendResult created =
        co_await m_scope.offlineQueue.sendOrQueue(PdaOperation::adjustCreation(draft));
    if (!self || !action->shown())
        co_return;
    // Only a sent creation leaves this switch and goes on to the confirmation. A queued one clears
    // the entry, because the queue now holds the document and lines left here could be submitted
    // twice; a refused or dropped one keeps the lines.
    switch (created.outcome) {
    case PdaSendResult::Outcome::sent:
        break;
    case PdaSendResult::Outcome::queued:
        clearEntry();
        if (!created.mayHaveBeenBooked) {
            m_host.toast(ToastKind::warning, created.message);
        } else {
            // The document may already exist: a toast that fades would let the clerk enter it again.
            ConfirmRequest notice;
            notice.title = u"请核对单据"_s;
            notice.message = created.message;
            notice.confirmLabel = u"知道了"_s;
            notice.cancelLabel.clear();
            co_await m_host.confirm(std::move(notice));
        }
        co_return;
    case PdaSendResult::Outcome::refused:
        action->fail(created.message);
        co_return;
    case PdaSendResult::Outcome::dropped:
        co_return;
    }
    // An id of 0 or below counts as no id, and no confirmation is attempted with it.
    const qint64 adjustId = jsonId(jsonAt(created.answer, "id"));
    if (adjustId <= 0) {
        // Booked without a number to confirm it by: only the documents centre can tell its state.
        clearEntry();
        m_host.toast(ToastKind::warning, u"报损单已建但未取到单号，请到单据中心确认"_s);
        co_return;
    }
    // The action lives in this coroutine's frame and is passed by reference, so this call must be
    // awaited and not left to run on its own.
    co_await confirmCreated(*action, adjustId, type.label);
}

// Second step, for a document that already exists. Sent and queued both clear the entry and differ
// only in the kind of toast; refused and dropped keep it.
QCoro::Task<void> DamageOutScreenState::confirmCreated(ScreenAction& action, qint64 adjustId,
                                                       QString typeLabel) {
    QPointer<DamageOutScreenState> self(this);
    const PdaSendResult confirmed =
        co_await m_scope.offlineQueue.sendOrQueue(PdaOperation::adjustConfirmation(adjustId, typeLabel));
    if (!self || !action.shown())
        co_return;
    switch (confirmed.outcome) {
    case PdaSendResult::Outcome::sent:
        clearEntry();
        m_host.toast(ToastKind::success, confirmed.message);
        break;
    case PdaSendResult::Outcome::queued:
        clearEntry();
        m_host.toast(ToastKind::warning, confirmed.message);
        break;
    case PdaSendResult::Outcome::refused:
        // The lines stay: another submission makes a new document.
        action.fail(confirmed.message);
        break;
    case PdaSendResult::Outcome::dropped:
        break;
    }
}

QCoro::Task<void> DamageOutScreenState::openHistory() {
    if (m_historyPage)
        co_await m_host.openPage(m_historyPage);
}

// Emits once, after all three are empty, so a listener does not see lines gone but the old reason
// still there.
void DamageOutScreenState::clearEntry() {
    m_lines.clear();
    m_reason.clear();
    m_scanMessage.clear();
    Q_EMIT changed();
}
