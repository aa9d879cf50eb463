#include "screens/stocktake/scan_screen_state.h"

#include "scan/scan_feedback.h"
#include "state/stocktake_session.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
const QString kBadProduct = u"商品数据异常，请重新下载盘点任务"_s;
const QString kSubmitting = u"正在提交盘点，请提交完成后再扫"_s;

qint64 productId(const Json& product) {
    return jsonIntTruncOrNull(jsonAt(product, "id")).value_or(0);
}

QString productText(const Json& product, std::string_view key, const QString& fallback) {
    const Json& value = jsonAt(product, key);
    return value.is_null() ? fallback : jsonText(value);
}

ScanScreenState::RecentScan recentOf(const Json& product, double scannedQty) {
    return {productId(product), productText(product, "name", QString()),
            productText(product, "unit", u"件"_s), jsonDoubleOrNull(jsonAt(product, "system_qty")),
            scannedQty};
}

// Clears a flag when the scope ends, also when the awaited step throws.
class FlagScope {
public:
    explicit FlagScope(QPointer<ScanScreenState> owner, bool& flag)
        : m_owner(std::move(owner))
        , m_flag(flag) {
        m_flag = true;
    }
    ~FlagScope() {
        if (m_owner)
            m_flag = false;
    }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    QPointer<ScanScreenState> m_owner;
    bool& m_flag;
};
} // namespace

ScanScreenState::ScanScreenState(StocktakeSession& store, ScreenHost& host, CountSheetHost& sheets,
                                 ScanFeedback& feedback, PageFactory cameraPage, QObject* parent)
    : QObject(parent)
    , m_store(store)
    , m_host(host)
    , m_sheets(sheets)
    , m_feedback(feedback)
    , m_cameraPage(std::move(cameraPage))
    , m_submitRunner(*this, host, [this] { Q_EMIT changed(); })
    , m_sheetRunner(*this, host)
    , m_cameraRunner(*this, host) {
    connect(&m_store, &StocktakeSession::changed, this, &ScanScreenState::changed);
}

QCoro::Task<void> ScanScreenState::onCode(QString code) {
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        co_return;
    if (m_submitting) {
        // The count is on its way to the service: a scan now would belong to
        // no submission. The alert, not the click, says it was not taken.
        playFeedback(false);
        m_host.toast(ToastKind::warning, kSubmitting);
        co_return;
    }
    // A wedge scanner fires the next code while this one is still being
    // stored, or while a question is open; it is counted after, never dropped.
    m_waiting.enqueue(trimmed);
    co_await drain();
}

QCoro::Task<void> ScanScreenState::drain() {
    if (m_handling || m_asking)
        co_return;
    QPointer<ScanScreenState> self(this);
    try {
        const FlagScope handling(self, m_handling);
        while (self && m_host.isShown() && !m_asking && !m_waiting.isEmpty()) {
            if (m_submitting) {
                refuseWaiting();
                break;
            }
            co_await handleCode(m_waiting.dequeue());
        }
    } catch (...) {
        // A failing store must not leave the screen busy, swallowing every later code.
        if (self) {
            m_waiting.clear();
            setBusy(false);
            if (m_host.isShown())
                Q_EMIT inputReset();
            settled();
        }
        throw;
    }
    if (self)
        settled();
}

void ScanScreenState::refuseWaiting() {
    if (m_waiting.isEmpty())
        return;
    m_waiting.clear();
    playFeedback(false);
    m_host.toast(ToastKind::warning, kSubmitting);
}

QCoro::Task<bool> ScanScreenState::record(qint64 id, double qty, bool accumulate) {
    QPointer<ScanScreenState> self(this);
    ++m_changesInFlight;
    bool stored = false;
    try {
        stored = co_await m_store.recordScan(id, qty, accumulate);
    } catch (...) {
        if (self) {
            --m_changesInFlight;
            settled();
        }
        throw;
    }
    if (self)
        --m_changesInFlight;
    co_return stored;
}

void ScanScreenState::settled() {
    if (settling() || !m_submitWhenSettled)
        return;
    m_submitWhenSettled = false;
    fireAndForget(submit());
}

QCoro::Task<void> ScanScreenState::handleCode(QString code) {
    QPointer<ScanScreenState> self(this);
    setBusy(true);

    const std::optional<Json> product = co_await m_store.findByCode(code);
    if (!self)
        co_return;
    if (product && productId(*product) > 0) {
        const double scannedBefore = jsonDouble(jsonAt(*product, "scanned_qty"));
        co_await countOne(*product, scannedBefore);
        if (!self)
            co_return;
    } else if (product) {
        playFeedback(false);
        m_host.toast(ToastKind::error, kBadProduct);
    } else {
        playFeedback(false);
        if (!m_host.isShown())
            co_return;
        setBusy(false);
        bool added = false;
        {
            // Codes scanned while the question is open wait for its answer.
            const FlagScope asking(self, m_asking);
            added = co_await askAddUnknown(code);
        }
        if (!self)
            co_return;
        if (added && m_host.isShown()) {
            setBusy(true);
            const std::optional<Json> addedProduct = co_await m_store.findByCode(code);
            if (!self)
                co_return;
            if (addedProduct && productId(*addedProduct) > 0)
                co_await countOne(*addedProduct, 0);
            if (!self)
                co_return;
        }
    }

    if (m_host.isShown()) {
        setBusy(false);
        Q_EMIT inputReset();
    }
}

QCoro::Task<bool> ScanScreenState::countOne(const Json& product, double scannedBefore) {
    QPointer<ScanScreenState> self(this);
    RecentScan row = recentOf(product, scannedBefore + 1);
    const bool stored = co_await record(row.id, 1, true);
    if (!self)
        co_return false;
    if (!stored) {
        // The click means "counted": a scan the store did not keep gets the
        // alert and the store's reason instead.
        playFeedback(false);
        m_host.toast(ToastKind::error, m_store.lastMessage().value_or(u"保存失败，请重新扫描"_s));
        co_return false;
    }
    playFeedback(true);
    if (!m_host.isShown())
        co_return true;
    pushRecent(std::move(row));
    co_return true;
}

QCoro::Task<bool> ScanScreenState::askAddUnknown(QString code) {
    QPointer<ScanScreenState> self(this);
    ConfirmRequest question;
    question.title = u"清单中没有这个条码"_s;
    question.message =
        u"条码："_s + code +
        u"\n\n这件商品不属于当前盘点单的明细。如果确实在本仓库里，可以从云端商品库补录后继续盘点。"
        u"\n\n注意：补录的商品没有账面数，提交时无法上传差异，请同步反馈后台补进盘点单。"_s;
    question.confirmLabel = u"从云端补录"_s;
    question.cancelLabel = u"跳过"_s;
    const bool add = co_await m_host.confirm(std::move(question));
    if (!self || !add || !m_host.isShown())
        co_return false;
    const bool added = co_await m_store.addUnknownProduct(code);
    if (!self)
        co_return false;
    if (added)
        m_host.toast(ToastKind::success, u"已补录，可继续扫描"_s);
    else
        m_host.toast(ToastKind::error, m_store.lastMessage().value_or(u"补录失败"_s));
    co_return added;
}

QCoro::Task<void> ScanScreenState::openCamera() {
    if (m_busy)
        co_return;
    std::optional<ScreenAction> action = m_cameraRunner.start();
    if (!action)
        co_return;
    const QVariant result = co_await m_host.openPage(m_cameraPage);
    if (!action->shown())
        co_return;
    action->finish();
    Q_EMIT inputReset();
    const QString code = result.toString().trimmed();
    if (code.isEmpty())
        co_return;
    Q_EMIT cameraCode(code);
    co_await onCode(code);
}

QCoro::Task<void> ScanScreenState::editQuantity(int row) {
    if (row < 0 || row >= m_recent.size())
        co_return;
    if (m_submitting) {
        m_host.toast(ToastKind::warning, kSubmitting);
        co_return;
    }
    const RecentScan product = m_recent.at(row);
    if (product.id <= 0) {
        m_host.toast(ToastKind::error, kBadProduct);
        co_return;
    }
    std::optional<ScreenAction> action = m_sheetRunner.start();
    if (!action)
        co_return;
    QPointer<ScanScreenState> self(this);
    CountRequest request{product.name, product.unit, product.scannedQty, product.systemQty};
    std::optional<double> count;
    {
        const FlagScope asking(self, m_asking);
        count = co_await m_sheets.askCount(std::move(request));
    }
    if (!action->shown())
        co_return;
    // The sheet is closed: the next row may open it while this count is stored.
    action->finish();
    // Whatever the answer, the next trigger pull goes to the scan input.
    Q_EMIT inputReset();
    if (!count) {
        co_await drain();
        co_return;
    }
    const bool stored = co_await record(product.id, *count, false);
    if (!self)
        co_return;
    settled();
    if (!stored) {
        action->fail(m_store.lastMessage().value_or(u"保存失败，请重试"_s));
        co_return;
    }
    m_recent.removeIf([&](const RecentScan& scan) { return scan.id == product.id; });
    RecentScan edited = product;
    edited.scannedQty = *count;
    pushRecent(std::move(edited));
}

QCoro::Task<void> ScanScreenState::submit() {
    if (m_submitRunner.busy())
        co_return;
    // Every scan and edit still being stored is part of the count: the
    // question comes once they have landed (and a closing sheet has given
    // its answer), with the figures that will go.
    if (settling()) {
        m_submitWhenSettled = true;
        co_return;
    }
    if (m_store.scannedCount() == 0) {
        m_host.toast(ToastKind::warning, u"还没有盘点任何商品"_s);
        co_return;
    }
    std::optional<ScreenAction> action = m_submitRunner.start();
    if (!action)
        co_return;
    QPointer<ScanScreenState> self(this);
    ConfirmRequest question;
    question.title = u"提交盘点结果"_s;
    question.message = u"已盘 %1 个商品，合计 %2。\n\n提交后由后台生成盘盈盘亏单，确定提交吗？"_s.arg(
        QString::number(m_store.scannedCount()), formatNumber(m_store.scannedQty(), 2));
    question.confirmLabel = u"确认提交"_s;
    question.cancelLabel = u"再查查"_s;
    bool yes = false;
    {
        const FlagScope asking(self, m_asking);
        yes = co_await m_host.confirm(std::move(question));
    }
    if (!action->shown())
        co_return;
    if (!yes) {
        // Free before the codes scanned meanwhile are counted, so a submit
        // tapped during them waits for them instead of being lost.
        action->finish();
        Q_EMIT inputReset();
        co_await drain();
        co_return;
    }
    // The store outlives this screen: a count handed in ends the task even
    // when the clerk left while it was being uploaded.
    QPointer<StocktakeSession> store(&m_store);
    m_submitting = true;
    refuseWaiting();
    Q_EMIT changed();
    const bool submitted = co_await m_store.submit();
    if (!self) {
        if (submitted && store)
            store->end();
        co_return;
    }
    m_submitting = false;
    Q_EMIT changed();
    if (!action->shown()) {
        if (submitted)
            m_store.end();
        co_return;
    }
    if (!submitted) {
        Q_EMIT inputReset();
        action->fail(m_store.lastMessage().value_or(u"提交失败"_s));
        co_return;
    }
    const QString kept = m_store.lastMessage().value_or(QString());
    m_store.end();
    m_host.toast(ToastKind::success, u"盘点结果已提交"_s);
    if (!kept.isEmpty())
        m_host.toast(ToastKind::warning, kept);
    m_host.closeScreen();
}

void ScanScreenState::pushRecent(RecentScan row) {
    m_recent.prepend(std::move(row));
    while (m_recent.size() > kRecentLimit)
        m_recent.removeLast();
    Q_EMIT recentChanged();
    Q_EMIT changed();
}

void ScanScreenState::playFeedback(bool success) {
    if (success)
        m_feedback.success();
    else
        m_feedback.error();
}

void ScanScreenState::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}
