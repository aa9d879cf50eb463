/*
 * Runs the checking of one pick order: loading it, counting scans into its lines, correcting
 * quantities, saving and completing. Picked quantities sit in m_picked, apart from the loaded
 * order; scans and edits change them there, and save and completion send them from there. Every
 * operation is a coroutine, so after a wait it checks that the object still exists and the screen
 * is still shown before touching members. Saving and completing share one runner, which makes them
 * exclude each other, and both go through sendPicked, which reloads the order after a successful
 * save.
 */
#include "screens/picking/pick_detail_screen_state.h"

#include "main/app_scope.h"
#include "scan/scan_feedback.h"
#include "screens/common/completion_report.h"
#include "util/number_format.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
const QString kNotOnOrder = u"该商品不在本拣货单中"_s;

// What a scan says: the line as it stands after the scan was counted.
QString scanText(const PickScan& scan, double picked, double remain) {
    // With 10 required and 4 picked the caller passes 6 as the remainder; the carton note is added
    // only when boxInner is above zero, so a plain product code gets none.
    QString text = scan.productName + u"：应拣 "_s + formatQuantity(scan.requiredQty) + u"，已拣 "_s +
                   formatQuantity(picked) + u"，还剩 "_s + formatQuantity(remain);
    if (scan.boxInner > 0)
        text += u"（箱码：1箱="_s + formatQuantity(scan.boxInner) + u"）"_s;
    return text;
}

// The service's own word on a refused code; a transport failure is said in
// Chinese rather than with the network layer's text.
QString scanFailureText(const ApiException& error) {
    if (error.kind == ApiErrorKind::network || error.kind == ApiErrorKind::timeout)
        return error.userMessage();
    // "HTTP 422" is the client's stand-in for an answer without a message.
    const bool standIn = error.statusCode && error.message == u"HTTP "_s + QString::number(*error.statusCode);
    return standIn || error.message.trimmed().isEmpty() ? kNotOnOrder : error.message;
}
} // namespace

PickDetailScreenState::PickDetailScreenState(const AppScope& scope, ScreenHost& host, qint64 pickId,
                                             QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_feedback(scope.feedback)
    , m_queue(scope.offlineQueue)
    , m_api(scope.api)
    , m_pickId(pickId)
    , m_writes(*this, host, [this] { Q_EMIT changed(); })
    , m_questions(*this, host) {}

PickDetailScreenState::~PickDetailScreenState() = default;

QString PickDetailScreenState::status() const {
    return m_pick ? m_pick->status : QString();
}

bool PickDetailScreenState::editable() const {
    return m_pick && m_pick->isEditable();
}

const std::vector<PickLine>& PickDetailScreenState::lines() const {
    static const std::vector<PickLine> none;
    return m_pick ? m_pick->lines : none;
}

// The pointer leads into m_pick's own lines, which a load replaces, so it must not be used after a
// co_await.
const PickLine* PickDetailScreenState::lineById(qint64 lineId) const {
    for (const PickLine& line : lines())
        if (line.id == lineId)
            return &line;
    return nullptr;
}

double PickDetailScreenState::pickedOf(qint64 lineId) const {
    for (const PdaPickedLine& line : m_picked)
        if (line.id == lineId)
            return line.pickedQty;
    return 0;
}

// Updates in place and appends only an unknown id, so each id occurs once and the entries keep the
// order in which load() added them.
void PickDetailScreenState::setPicked(qint64 lineId, double quantity) {
    for (PdaPickedLine& line : m_picked)
        if (line.id == lineId) {
            line.pickedQty = quantity;
            return;
        }
    m_picked.append({lineId, quantity});
}

QCoro::Task<void> PickDetailScreenState::load() {
    QPointer<PickDetailScreenState> self(this);
    // Each load takes a new number. If load 2 starts while load 1 is waiting, the answer to 1
    // finds m_loadSerial at 2 and is dropped, and m_loading stays true until load 2 answers.
    const int serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    ApiResult<PickOrder> answer = co_await m_api.pickDetail(m_pickId);
    if (!self || !m_host.isShown() || serial != m_loadSerial)
        co_return;
    m_loading = false;
    if (answer.isSuccess()) {
        m_pick = std::move(answer.data());
        // Emptied first so that lines gone from the order leave no quantity behind. A line with id
        // 0 gets no entry, so pickedOf() gives 0 for it and no save sends it.
        m_picked.clear();
        for (const PickLine& line : m_pick->lines)
            if (line.id != 0)
                setPicked(line.id, line.pickedQty);
    } else {
        // m_pick and m_picked are left as they were, so a failed reload keeps the order and the
        // quantities already entered.
        m_error = answer.error()->userMessage();
    }
    Q_EMIT changed();
}

QCoro::Task<void> PickDetailScreenState::onScan(QString code) {
    code = code.trimmed();
    if (code.isEmpty() || busy())
        co_return;
    // Queued before the m_scanning check, so a code arriving during a request is picked up by the
    // loop already running instead of starting a second one.
    m_scanQueue.enqueue(code);
    // The scan being asked about takes this one in its turn.
    if (m_scanning)
        co_return;
    QPointer<PickDetailScreenState> self(this);
    m_scanning = true;
    while (!m_scanQueue.isEmpty()) {
        co_await scanOne(m_scanQueue.dequeue());
        // The object may have been destroyed during the wait; even the loop condition would then
        // read freed memory.
        if (!self)
            co_return;
        if (!m_host.isShown())
            break;
    }
    // Also reached by the break above; were the flag left set, later scans would only be queued
    // and no loop would start for them.
    m_scanning = false;
}

QCoro::Task<void> PickDetailScreenState::scanOne(QString code) {
    QPointer<PickDetailScreenState> self(this);
    const ApiResult<PickScan> answer = co_await m_api.scanPickItem(m_pickId, code);
    if (!self || !m_host.isShown())
        co_return;
    if (answer.isFailure()) {
        m_feedback.error();
        m_scanOk = false;
        m_scanMsg = scanFailureText(*answer.error());
        Q_EMIT changed();
        co_return;
    }
    const PickScan& scan = answer.data();
    m_feedback.success();
    m_scanOk = true;
    // Counted from the line as this screen has it: the service's scan books
    // nothing, so its figure misses the scans and edits since the last save,
    // and counting from it would lose every carton but the last of a run.
    if (scan.itemId > 0 && lineById(scan.itemId)) {
        const double picked = scan.pickedAfter(pickedOf(scan.itemId));
        setPicked(scan.itemId, picked);
        // The remainder stops at zero: with 10 required and 12 picked it is 0, not -2.
        m_scanMsg = scanText(scan, picked, std::max(0.0, scan.requiredQty - picked));
    } else {
        // Without a matching line here there is nothing to fill, so the service's own figures are
        // shown and m_picked stays unchanged.
        m_scanMsg = scanText(scan, scan.pickedQty, scan.remainQty);
    }
    Q_EMIT changed();
}

QCoro::Task<void> PickDetailScreenState::editPicked(qint64 lineId) {
    const PickLine* line = lineById(lineId);
    if (!line || !editable() || m_loading || busy())
        co_return;
    // Questions have their own runner, and busy() looks only at m_writes, so an open quantity
    // question does not hold scans back.
    std::optional<ScreenAction> action = m_questions.start();
    if (!action)
        co_return;
    QuantityRequest request;
    // Everything needed from the line is copied into the request before the wait, because a reload
    // meanwhile would leave the pointer dangling.
    request.itemName = line->title();
    request.title = u"实拣数量"_s;
    request.unit = line->unit;
    request.initial = pickedOf(lineId);
    request.max = line->requiredQty;
    const std::optional<double> quantity = co_await m_host.askQuantity(request);
    if (!action->shown() || !quantity)
        co_return;
    setPicked(lineId, *quantity);
    Q_EMIT changed();
}

// Takes the caller's action by reference, so the caller must await this task and keep the action
// alive until it ends.
QCoro::Task<void> PickDetailScreenState::sendPicked(ScreenAction& action) {
    std::vector<Json> items;
    for (const PdaPickedLine& line : m_picked)
        items.push_back(Json{{"id", line.id}, {"picked_qty", line.pickedQty}});
    if (items.empty())
        co_return;
    const ApiResult<Json> saved = co_await m_api.updatePickItems(m_pickId, std::move(items));
    // A failed save ends here without a reload, so the quantities on the screen survive for
    // another try or for the completion that follows.
    if (!action.succeeded(saved))
        co_return;
    m_host.toast(ToastKind::success, u"已保存"_s);
    co_await load();
}

QCoro::Task<void> PickDetailScreenState::save() {
    if (m_picked.isEmpty())
        co_return;
    std::optional<ScreenAction> action = m_writes.start();
    if (!action)
        co_return;
    co_await sendPicked(*action);
}

QCoro::Task<void> PickDetailScreenState::complete() {
    if (!editable() || lines().empty())
        co_return;
    // Started before the question is asked, so the confirmation, the save and the completion run
    // as one write and no other can slip in between.
    std::optional<ScreenAction> action = m_writes.start();
    if (!action)
        co_return;
    QPointer<PickDetailScreenState> self(this);
    ConfirmRequest question;
    question.title = u"确认完成拣货？"_s;
    question.message = u"提交后立即扣减库存并生成出库记录，不可撤销。"_s;
    question.confirmLabel = u"完成出库"_s;
    const bool confirmed = co_await m_host.confirm(question);
    if (!self || !action->shown() || !confirmed)
        co_return;
    // The completion goes on after a failed save: the quantities on the
    // screen travel with it.
    co_await sendPicked(*action);
    if (!self || !action->shown())
        co_return;
    // Kept by the queue when the network is down, even if the screen closes meanwhile.
    const PdaSendResult result =
        co_await m_queue.sendOrQueue(PdaOperation::pickCompletion(m_pickId, m_picked));
    if (!self || !action->shown())
        co_return;
    const PdaSendResult::Outcome outcome = reportCompletion(result, m_host, *action);
    if (outcome == PdaSendResult::Outcome::queued) {
        // No reload here, since the service has not received the completion yet; the flag tells
        // the screen that it was kept.
        m_offlineSaved = true;
        Q_EMIT changed();
    } else if (outcome == PdaSendResult::Outcome::sent) {
        // The order is fetched again so that its status, and with it editable(), reflects the
        // completion.
        co_await load();
    }
}
