/*
 * Lays out the receipt page and keeps it in step with ReceiptDetailScreenState, which holds the
 * data and runs the actions. Taps and scans start coroutines on the state; its changed signal
 * leads to render, which sets the widgets from the state's current values. The widgets keep no
 * receipt data that the state would have to read back. Everything render touches must be built
 * before its first call in the constructor.
 */
#include "screens/receiving/receipt_detail_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "controls/pda_secondary_button.h"
#include "screens/common/line_cards.h"
#include "screens/common/save_complete_bar.h"
#include "screens/receiving/receipt_header_card.h"
#include "screens/receiving/receipt_line_card.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Says that the completion waits in the offline queue, so the clerk does not
// book it a second time.
QWidget* offlineBanner() {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    auto* banner = new QFrame;
    banner->setObjectName(u"offlineBanner"_s);
    banner->setStyleSheet(ErpWidgetStyle::box(banner->objectName(), erp.warningSoft, ErpRadius::box,
                                              withAlpha(erp.warning, 0.5)));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(new IconLabel(u"cloud_off"_s, 24, erp.warning), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new TextLabel(u"已离线保存，尚未入库"_s);
    title->setFont(ErpText::font(15, 700));
    title->setWordWrap(true);
    setTextColor(title, erp.warning);
    texts->addWidget(title);
    auto* detail = new TextLabel(u"联网后会自动提交并增加库存，请勿重复提交"_s);
    detail->setFont(ErpText::font(13));
    detail->setWordWrap(true);
    setTextColor(detail, erp.warning);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    // A frame has no text of its own for a screen reader to speak, so the title is given as its
    // name.
    banner->setAccessibleName(title->text());
    return banner;
}
} // namespace

ReceiptDetailScreen::ReceiptDetailScreen(const AppScope& scope, qint64 receiptId, QWidget* parent)
    : Page(parent)
    , m_state(new ReceiptDetailScreenState(scope, *this, receiptId, this)) {
    setObjectName(u"receiptDetailScreen"_s);
    m_reject = addAction(u"block"_s, u"整单拒收"_s, u"rejectAction"_s);
    // A slot cannot await the coroutine, so the task is handed to fireAndForget, as with the other
    // actions here.
    connect(m_reject, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->reject()); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_scan = new PdaScanField(
        scope.messenger, [this](const QString& code) { fireAndForget(m_state->onCode(code)); },
        u"扫描商品条码定位明细"_s);
    m_scan->setFeedback(&scope.feedback, false);
    auto* scanBox = new QWidget;
    auto* scanRow = new QVBoxLayout(scanBox);
    scanRow->setContentsMargins(16, 12, 16, 8);
    scanRow->addWidget(m_scan);
    column->addWidget(scanBox);

    // The spinner, the error holder and the list share the space below the scan field; render
    // shows at most one of them at a time.
    m_spinner = new CircularProgress(40, 4);
    m_spinner->setObjectName(u"loadingIndicator"_s);
    column->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_errorHolder = new QWidget;
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_errorHolder, 1);
    column->addWidget(buildList(), 1);
    setBody(content);
    setBottomBar(buildBottomBar());

    // The signals are connected before load runs, because load emits changed as soon as it starts.
    // The direct render call sets the first view, with the spinner, as the state begins in
    // loading.
    connect(m_state, &ReceiptDetailScreenState::changed, this, &ReceiptDetailScreen::render);
    connect(m_state, &ReceiptDetailScreenState::lineLocated, this, &ReceiptDetailScreen::locate);
    render();
    fireAndForget(m_state->load());
}

ReceiptDetailScreen::~ReceiptDetailScreen() = default;

QWidget* ReceiptDetailScreen::buildList() {
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"receiptLines"_s);
    // The list takes the viewport's width, so its cards wrap or elide instead of needing the
    // horizontal bar, which is off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    // Room at the end, so that the last card scrolls clear of the bottom bar's edge.
    column->setContentsMargins(16, 4, 16, 32);
    column->setSpacing(12);
    m_banner = offlineBanner();
    column->addWidget(m_banner);
    m_header = new ReceiptHeaderCard;
    column->addWidget(m_header);
    m_noLines = new PdaEmptyState(u"这张验收单还没有明细"_s, u"playlist_add"_s);
    m_noLines->setObjectName(u"noLines"_s);
    m_noLines->setDescription(u"请从采购单/调拨单建单，或在 Web 端补充"_s);
    column->addWidget(m_noLines);
    // The line cards get a layout of their own, so that syncing them cannot disturb the banner,
    // header and empty state above or the stretch below.
    m_cardLayout = new QVBoxLayout;
    m_cardLayout->setSpacing(12);
    column->addLayout(m_cardLayout);
    // Takes up the spare height, so that a short list stays at the top.
    column->addStretch(1);
    m_scroll->setWidget(list);
    return m_scroll;
}

QWidget* ReceiptDetailScreen::buildBottomBar() {
    const SaveCompleteBar bar = SaveCompleteBar::build(
        u"完成入库"_s, u"check_circle"_s, [this] { fireAndForget(m_state->saveDrafts()); },
        [this] { fireAndForget(m_state->complete()); });
    m_save = bar.save;
    m_complete = bar.complete;
    return bar.bar;
}

// The page does not close itself here: leave asks about drafts where needed and then closes
// through the host.
void ReceiptDetailScreen::requestBack() {
    fireAndForget(m_state->leave());
}

// Runs on every changed signal, so it must be cheap to repeat and must not start an action. It
// sets each visibility and enabled flag afresh instead of relying on what the previous call left.
void ReceiptDetailScreen::render() {
    const ReceiptDetailScreenState& state = *m_state;
    const std::optional<Receipt>& receipt = state.receipt();
    setTitle(receipt && !receipt->receiptNo.isEmpty() ? receipt->receiptNo : u"验收单"_s);
    const bool editable = state.editable();
    m_reject->setVisible(editable);
    m_reject->setEnabled(!state.busy());

    const bool loading = state.loading();
    // Loading wins over an error, and an error wins over a receipt from an earlier load: when a
    // reload fails, the list gives way to the message even though the state still has the old
    // receipt.
    const bool failed = !loading && state.error().has_value();
    m_spinner->setVisible(loading);
    m_errorHolder->setVisible(failed);
    m_scroll->setVisible(!loading && !failed && receipt.has_value());
    if (failed)
        showError(*state.error());

    bottomBar()->setVisible(editable && !loading);
    m_save->setEnabled(!state.busy() && state.hasDrafts());
    // The two flags differ while a question is open within an action: busy already disables the
    // buttons, but sending is false, so no progress shows until a request is out.
    m_complete->setBusy(state.sending());
    m_complete->setEnabled(!state.busy() && !state.lines().empty());

    // Before the first successful load there is nothing to fill the header and cards with, and the
    // list is hidden by then.
    if (!receipt)
        return;
    m_banner->setVisible(state.offlineSaved());
    m_header->setReceipt(*receipt);
    m_noLines->setVisible(state.lines().empty());
    renderCards();
}

void ReceiptDetailScreen::renderCards() {
    const std::vector<ReceiptLine>& lines = m_state->lines();
    // The loop below pairs by index, so after the sync m_cards must hold one card per line in the
    // order of the lines. The factory connects a new card once; values are set in the loop, for
    // kept cards too.
    syncLineCards(m_cards, *m_cardLayout, lines, [this](const ReceiptLine& line) {
        // The card is made with the line's id, not a pointer to the line, since a reload replaces
        // the lines. The state looks the id up again on a tap.
        auto* card = new ReceiptLineCard(line.id);
        connect(card, &ReceiptLineCard::receivedTapped, this,
                [this](qint64 id) { fireAndForget(m_state->editReceived(id)); });
        connect(card, &ReceiptLineCard::batchTapped, this,
                [this](qint64 id) { fireAndForget(m_state->editBatch(id)); });
        connect(card, &ReceiptLineCard::dateTapped, this,
                [this](qint64 id, ReceiptDetailScreenState::DateField field) {
                    fireAndForget(m_state->editDate(id, field));
                });
        return card;
    });
    const bool editable = m_state->editable();
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_cards[i]->setLine(lines[i], m_state->figuresOf(lines[i]), editable);
}

void ReceiptDetailScreen::showError(const QString& message) {
    // render calls this again on every change while the error stands, so the same message keeps
    // its widget. The count check lets the first error through even if its text is empty, which
    // would equal the initial m_shownError.
    if (m_errorLayout->count() > 0 && message == m_shownError)
        return;
    m_shownError = message;
    auto* error =
        new PdaEmptyState(message, u"error_outline"_s, u"重试"_s, [this] { fireAndForget(m_state->load()); });
    error->setObjectName(u"loadError"_s);
    replaceLayoutContent(*m_errorLayout, error);
}

// An id without a card is ignored. The state emits the signal before it asks for the quantity, so
// the card is in view by the time the question opens.
void ReceiptDetailScreen::locate(qint64 lineId) {
    for (ReceiptLineCard* card : m_cards) {
        if (card->lineId() != lineId)
            continue;
        // Leaves 16 px above or below the card, so that it does not stick to the viewport's edge.
        m_scroll->ensureWidgetVisible(card, 0, 16);
        card->flash();
        return;
    }
}
