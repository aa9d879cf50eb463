/*
 * Runs the work on one receipt as coroutines: load it, collect edits as drafts, save, complete,
 * reject, find a scanned line, leave. Edits go into m_drafts, never into m_receipt, and figuresOf
 * lays one over the other for display. Each wait may outlast the screen or see the receipt
 * reloaded, so the code after a co_await first checks that it may go on and finds lines by id.
 * changed is emitted after the state has been updated, as its listener reads the values back at
 * once.
 */
#include "screens/receiving/receipt_detail_screen_state.h"

#include "main/app_scope.h"
#include "scan/scan_feedback.h"
#include "screens/common/completion_report.h"
#include "state/pda_offline_queue.h"
#include "util/json_num.h"

#include <QPointer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// The range offered by the date picker; editDate also brings the initial date into it.
const QDate kFirstDate(2000, 1, 1);
const QDate kLastDate(2100, 1, 1);

// These names must match the ones figuresOf reads, or a picked date would be stored without being
// shown.
const char* keyOf(ReceiptDetailScreenState::DateField field) {
    return field == ReceiptDetailScreenState::DateField::production ? "production_date" : "expiry_date";
}

// Empty or unreadable text gives an invalid QDate, which callers must test for.
QDate dateOf(const QString& text) {
    return QDate::fromString(ReceiptDetailScreenState::dateOnly(text), Qt::ISODate);
}
} // namespace

ReceiptDetailScreenState::ReceiptDetailScreenState(const AppScope& scope, ScreenHost& host, qint64 receiptId,
                                                   QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_feedback(scope.feedback)
    , m_queue(scope.offlineQueue)
    , m_api(scope.api)
    , m_receiptId(receiptId)
    , m_writes(*this, host, [this] { Q_EMIT changed(); })
    , m_questions(*this, host)
    , m_leaving(*this, host)
    , m_today([] { return QDate::currentDate(); }) {}

ReceiptDetailScreenState::~ReceiptDetailScreenState() = default;

QString ReceiptDetailScreenState::status() const {
    return m_receipt ? m_receipt->status : QString();
}

bool ReceiptDetailScreenState::editable() const {
    return m_receipt && m_receipt->isEditable();
}

// The shared empty vector lets the method return a reference before the first load. The reference,
// and pointers to its lines, must not be kept across a wait, since load replaces the receipt.
const std::vector<ReceiptLine>& ReceiptDetailScreenState::lines() const {
    static const std::vector<ReceiptLine> none;
    return m_receipt ? m_receipt->lines : none;
}

// For example "2025-03-07T08:30:00" gives "2025-03-07"; text shorter than ten characters comes
// back unchanged.
QString ReceiptDetailScreenState::dateOnly(const QString& text) {
    return text.size() >= 10 ? text.left(10) : text;
}

QDate ReceiptDetailScreenState::today() const {
    return m_today();
}

// The presence of a draft key decides, not its value: with 10 stored and a draft of 0, the figure
// is 0. For the batch, a null draft counts as none, while an empty text hides the stored batch.
ReceiptDetailScreenState::Figures ReceiptDetailScreenState::figuresOf(const ReceiptLine& line) const {
    Figures figures;
    const Json* received = m_drafts.value(line.id, "received_qty");
    figures.received = received ? jsonDouble(*received) : line.receivedQty.value_or(0);
    const Json* batch = m_drafts.value(line.id, "batch_no");
    figures.batch = batch && !batch->is_null() ? jsonText(*batch) : line.batchNo.value_or(QString());
    const Json* production = m_drafts.value(line.id, "production_date");
    figures.production = production ? jsonText(*production) : line.productionDate.value_or(QString());
    const Json* expiry = m_drafts.value(line.id, "expiry_date");
    figures.expiry = expiry ? jsonText(*expiry) : line.expiryDate.value_or(QString());
    // Goods expiring today may still be booked: only an earlier day has expired.
    const QDate expiryDate = dateOf(figures.expiry);
    // A missing or unreadable expiry date does not count as expired.
    figures.expired = expiryDate.isValid() && expiryDate < today();
    return figures;
}

const ReceiptLine* ReceiptDetailScreenState::lineById(qint64 lineId) const {
    for (const ReceiptLine& line : lines())
        if (line.id == lineId)
            return &line;
    return nullptr;
}

QCoro::Task<void> ReceiptDetailScreenState::load() {
    // The object may be gone when the answer arrives, so this pointer is tested before any member
    // is read.
    QPointer<ReceiptDetailScreenState> self(this);
    // If load 2 starts while load 1 is still waiting, the answer to 1 finds the serial at 2 and is
    // dropped, whichever comes first.
    const int serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    const ApiResult<Receipt> answer = co_await m_api.receipt(m_receiptId);
    if (!self || !m_host.isShown() || serial != m_loadSerial)
        co_return;
    m_loading = false;
    if (answer.isSuccess()) {
        // Replaces the lines wholesale; drafts are keyed by line id and so still apply. A failed
        // load leaves both the earlier receipt and the drafts in place.
        m_receipt = answer.data();
        // Drafts are made in the order the lines are shown, which is the
        // order a save sends them in.
        for (const ReceiptLine& line : m_receipt->lines)
            m_drafts.of(line.id);
    } else {
        m_error = answer.error()->userMessage();
    }
    Q_EMIT changed();
}

std::optional<ScreenAction> ReceiptDetailScreenState::startEdit() {
    // Lines about to be replaced by a load, or being sent by a write, are not opened for editing.
    if (!editable() || m_loading || busy())
        return std::nullopt;
    return m_questions.start();
}

QCoro::Task<void> ReceiptDetailScreenState::editReceived(qint64 lineId) {
    const ReceiptLine* line = lineById(lineId);
    std::optional<ScreenAction> action = startEdit();
    if (!line || !action)
        co_return;
    QuantityRequest request;
    request.itemName = line->title();
    request.title = u"实收数量"_s;
    request.unit = line->unit;
    request.initial = figuresOf(*line).received;
    const std::optional<double> quantity = co_await m_host.askQuantity(request);
    // No value means the question was given up and changes nothing, whereas 0 is a quantity and is
    // stored. From here on the line is reached by id, as the pointer may be stale after the wait.
    if (!action->shown() || !quantity)
        co_return;
    m_drafts.of(lineId)["received_qty"] = *quantity;
    Q_EMIT changed();
}

QCoro::Task<void> ReceiptDetailScreenState::editBatch(qint64 lineId) {
    const ReceiptLine* line = lineById(lineId);
    std::optional<ScreenAction> action = startEdit();
    if (!line || !action)
        co_return;
    TextRequest request;
    request.title = u"批次号"_s;
    request.initialText = figuresOf(*line).batch;
    request.hint = u"扫描或输入"_s;
    // An empty answer is an answer: it clears the batch.
    const std::optional<QString> batch = co_await m_host.askText(request);
    if (!action->shown() || !batch)
        co_return;
    // An answer of spaces alone is trimmed to an empty text and clears the batch too.
    m_drafts.of(lineId)["batch_no"] = batch->trimmed().toStdString();
    Q_EMIT changed();
}

QCoro::Task<void> ReceiptDetailScreenState::editDate(qint64 lineId, DateField field) {
    const ReceiptLine* line = lineById(lineId);
    std::optional<ScreenAction> action = startEdit();
    if (!line || !action)
        co_return;
    const Figures figures = figuresOf(*line);
    const QDate current = dateOf(field == DateField::production ? figures.production : figures.expiry);
    DateRequest request;
    // A line without a readable date starts at today; one dated 1999-12-31 starts at 2000-01-01.
    request.initial = std::clamp(current.isValid() ? current : today(), kFirstDate, kLastDate);
    request.first = kFirstDate;
    request.last = kLastDate;
    request.helpText = field == DateField::production ? u"选择生产日期"_s : u"选择到期日"_s;
    const std::optional<QDate> picked = co_await m_host.pickDate(request);
    if (!action->shown() || !picked || !picked->isValid())
        co_return;
    m_drafts.of(lineId)[keyOf(field)] = picked->toString(u"yyyy-MM-dd"_s).toStdString();
    Q_EMIT changed();
}

void ReceiptDetailScreenState::setSending(bool sending) {
    if (m_sending == sending)
        return;
    m_sending = sending;
    Q_EMIT changed();
}

// The action is taken by reference, so the caller must keep it alive until this task ends; both
// callers do so by awaiting it.
QCoro::Task<bool> ReceiptDetailScreenState::sendDrafts(ScreenAction& action, bool silent) {
    QPointer<ReceiptDetailScreenState> self(this);
    setSending(true);
    const ApiResult<Json> saved = co_await m_api.saveLines(m_receiptId, m_drafts.changes());
    if (!self || !action.shown())
        co_return false;
    setSending(false);
    if (!action.succeeded(saved))
        co_return false;
    // Cleared before the reload, so that the service's values show and load can set up empty
    // drafts in the new line order. After a failed save this is not reached and the drafts stay.
    m_drafts.clear();
    if (!silent)
        m_host.toast(ToastKind::success, u"已保存"_s);
    co_await load();
    co_return true;
}

QCoro::Task<void> ReceiptDetailScreenState::saveDrafts() {
    if (!hasDrafts() || !editable())
        co_return;
    std::optional<ScreenAction> action = m_writes.start();
    if (!action)
        co_return;
    co_await sendDrafts(*action, false);
}

QCoro::Task<void> ReceiptDetailScreenState::complete() {
    if (!editable() || lines().empty())
        co_return;
    // The write slot is held from here through the save, the question and the completion, so
    // busy() stays true while the clerk decides.
    std::optional<ScreenAction> action = m_writes.start();
    if (!action)
        co_return;
    QPointer<ReceiptDetailScreenState> self(this);
    // The completion goes on after a failed save: what failed stays here as
    // drafts, and the service books what it has.
    if (hasDrafts()) {
        co_await sendDrafts(*action, true);
        if (!self || !action->shown())
            co_return;
    }
    ConfirmRequest question;
    question.title = u"确认完成入库？"_s;
    question.message = u"提交后库存立即增加，且单据不可修改。请确认实物与数量一致。"_s;
    question.confirmLabel = u"完成入库"_s;
    const bool confirmed = co_await m_host.confirm(question);
    // Declining ends the completion, but drafts saved just before stay saved.
    if (!self || !action->shown() || !confirmed)
        co_return;
    setSending(true);
    // Kept by the queue when the network is down, even if the screen closes meanwhile.
    const PdaSendResult result = co_await m_queue.sendOrQueue(PdaOperation::receiptCompletion(m_receiptId));
    if (!self || !action->shown())
        co_return;
    setSending(false);
    const PdaSendResult::Outcome outcome = reportCompletion(result, m_host, *action);
    // A queued completion has not reached the service, so there is no reload, just the banner.
    // After a sent one, the reload brings the receipt's new state; any other outcome leaves the
    // receipt as it was.
    if (outcome == PdaSendResult::Outcome::queued) {
        m_offlineSaved = true;
        Q_EMIT changed();
    } else if (outcome == PdaSendResult::Outcome::sent) {
        co_await load();
    }
}

QCoro::Task<void> ReceiptDetailScreenState::reject() {
    if (!editable())
        co_return;
    std::optional<ScreenAction> action = m_writes.start();
    if (!action)
        co_return;
    QPointer<ReceiptDetailScreenState> self(this);
    TextRequest request;
    request.title = u"拒收原因"_s;
    request.hint = u"例如：外包装破损 / 规格不符 / 已过期"_s;
    request.lines = 3;
    request.confirmLabel = u"确认拒收"_s;
    request.danger = true;
    const std::optional<QString> answer = co_await m_host.askText(request);
    if (!self || !action->shown() || !answer)
        co_return;
    const QString reason = answer->trimmed();
    // A blank reason ends the action without a request.
    if (reason.isEmpty())
        co_return;
    setSending(true);
    const ApiResult<Json> rejected = co_await m_api.reject(m_receiptId, reason);
    if (!self || !action->shown())
        co_return;
    setSending(false);
    if (!action->succeeded(rejected))
        co_return;
    m_host.toast(ToastKind::success, u"已拒收，单据退回上游"_s);
    co_await load();
}

QCoro::Task<void> ReceiptDetailScreenState::onCode(QString code) {
    code = code.trimmed();
    if (code.isEmpty())
        co_return;
    // The first line with a matching code wins, in the order of the lines, and case is ignored:
    // "ab12" finds "AB12".
    const ReceiptLine* found = nullptr;
    for (const ReceiptLine& line : lines()) {
        for (const QString& candidate : line.codes)
            if (candidate.compare(code, Qt::CaseInsensitive) == 0) {
                found = &line;
                break;
            }
        if (found)
            break;
    }
    if (!found) {
        m_feedback.error();
        m_host.toast(ToastKind::error, u"该商品不在本验收单中"_s);
        co_return;
    }
    m_feedback.success();
    // The id is copied before the signal, so that nothing after it depends on the pointer into the
    // lines.
    const qint64 lineId = found->id;
    Q_EMIT lineLocated(lineId);
    // On a read-only receipt this returns without asking, so a scan there just shows the line.
    co_await editReceived(lineId);
}

QCoro::Task<void> ReceiptDetailScreenState::leave() {
    std::optional<ScreenAction> action = m_leaving.start();
    if (!action)
        co_return;
    if (hasDrafts()) {
        ConfirmRequest question;
        question.title = u"放弃未保存的修改？"_s;
        question.message = u"还有未保存的实收数量、批次或日期，离开后将丢失。"_s;
        question.confirmLabel = u"放弃修改"_s;
        question.cancelLabel = u"继续编辑"_s;
        question.danger = true;
        const bool discard = co_await m_host.confirm(question);
        if (!action->shown() || !discard)
            co_return;
    }
    // Comes last, as no member may be needed once the screen is closing.
    m_host.closeScreen();
}
