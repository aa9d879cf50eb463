/*
 * Shows one pick order with its lines as cards, a scan field to check goods against it, and
 * buttons to save or complete it. The constructor builds the fixed widgets once; afterwards
 * render() chooses what is visible each time the state signals a change. Cards and the error
 * display are made later, when there is something to show. Scans, edits and button presses run as
 * coroutines on the state, and their results come back through its signal.
 */
#include "screens/picking/pick_detail_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "controls/pda_secondary_button.h"
#include "screens/common/line_cards.h"
#include "screens/common/save_complete_bar.h"
#include "screens/picking/pick_line_card.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Says that the completion waits in the offline queue, so the clerk does not
// complete it a second time.
QWidget* offlineBanner() {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    auto* banner = new QFrame;
    banner->setObjectName(u"offlineBanner"_s);
    // The object name is read for the style sheet, so it is set first.
    banner->setStyleSheet(ErpWidgetStyle::box(banner->objectName(), erp.warningSoft, 0));
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(10);
    row->addWidget(new IconLabel(u"cloud_off"_s, 22, erp.warning), 0, Qt::AlignTop);
    auto* text = new TextLabel(u"已离线保存，尚未出库 · 联网后自动扣减库存，请勿重复提交"_s);
    text->setFont(ErpText::font(13, 600));
    text->setWordWrap(true);
    setTextColor(text, erp.warning.darker(120));
    row->addWidget(text, 1);
    banner->setAccessibleName(text->text());
    return banner;
}
} // namespace

PickDetailScreen::PickDetailScreen(const AppScope& scope, qint64 pickId, QWidget* parent)
    : Page(parent)
    , m_state(new PickDetailScreenState(scope, *this, pickId, this)) {
    setObjectName(u"pickDetailScreen"_s);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_banner = offlineBanner();
    column->addWidget(m_banner);
    column->addWidget(buildScanPanel(scope));

    // Spinner, error holder and list each have stretch 1, but render() shows at most one of them,
    // so that one gets all the remaining height.
    m_spinner = new CircularProgress(40, 4);
    m_spinner->setObjectName(u"loadingIndicator"_s);
    column->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_errorHolder = new QWidget;
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_errorHolder, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"pickLines"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area itself does not take the focus, which the scan field needs to receive a
    // scanner's typing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    // Room at the end, so that the last card scrolls clear of the bottom bar.
    cards->setContentsMargins(16, 12, 16, 32);
    cards->setSpacing(0);
    // The cards have a layout of their own; the stretch after it stays last and pushes a short
    // list to the top.
    m_cardLayout = new QVBoxLayout;
    m_cardLayout->setSpacing(10);
    cards->addLayout(m_cardLayout);
    cards->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);
    setBody(content);
    setBottomBar(buildBottomBar());

    connect(m_state, &PickDetailScreenState::changed, this, &PickDetailScreen::render);
    render();
    fireAndForget(m_state->load());
}

PickDetailScreen::~PickDetailScreen() = default;

QWidget* PickDetailScreen::buildScanPanel(const AppScope& scope) {
    const ErpTheme& theme = ErpThemeContext::theme();
    auto* panel = new QFrame;
    panel->setObjectName(u"scanPanel"_s);
    panel->setStyleSheet(ErpWidgetStyle::box(panel->objectName(), withAlpha(theme.primary, 0.05), 0));
    m_scanPanel = panel;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(8);
    // The state plays the click or the alert once the service has answered.
    m_scan = new PdaScanField(
        scope.messenger, [this](const QString& code) { fireAndForget(m_state->onScan(code)); },
        u"扫描商品条码 / 箱码核对"_s);
    m_scan->setFeedback(&scope.feedback, false);
    column->addWidget(m_scan);

    m_scanBox = new QFrame;
    m_scanBox->setObjectName(u"scanResult"_s);
    auto* row = new QHBoxLayout(m_scanBox);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    // Icon, colours and text are filled in by render() once there is a scan message.
    m_scanIcon = new IconLabel(QString(), 20);
    row->addWidget(m_scanIcon, 0, Qt::AlignTop);
    m_scanText = new TextLabel;
    m_scanText->setObjectName(u"scanResultText"_s);
    m_scanText->setFont(ErpText::font(14, 600));
    m_scanText->setWordWrap(true);
    row->addWidget(m_scanText, 1);
    column->addWidget(m_scanBox);
    return panel;
}

QWidget* PickDetailScreen::buildBottomBar() {
    // The bar comes with its two buttons; their pointers are kept because render() switches them.
    const SaveCompleteBar bar = SaveCompleteBar::build(
        u"完成拣货"_s, u"local_shipping"_s, [this] { fireAndForget(m_state->save()); },
        [this] { fireAndForget(m_state->complete()); });
    m_save = bar.save;
    m_complete = bar.complete;
    return bar.bar;
}

void PickDetailScreen::render() {
    const PickDetailScreenState& state = *m_state;
    const std::optional<PickOrder>& pick = state.pick();
    setTitle(pick && !pick->pickNo.isEmpty() ? pick->pickNo : u"拣货单"_s);
    const bool editable = state.editable();
    const bool loading = state.loading();
    // Loading goes before an error: on a retry with the old error still set, failed and shown are
    // both false and only the spinner appears. With no loading, no error and no order, all three
    // stay hidden.
    const bool failed = !loading && state.error().has_value();
    const bool shown = !loading && !failed && pick.has_value();
    m_spinner->setVisible(loading);
    m_errorHolder->setVisible(failed);
    if (failed)
        showError(*state.error());
    m_scroll->setVisible(shown);
    m_banner->setVisible(shown && state.offlineSaved());
    // An order that cannot be edited takes no scans, so the panel goes, and with it the scan
    // result inside.
    m_scanPanel->setVisible(shown && editable);

    const std::optional<QString>& message = state.scanMessage();
    m_scanBox->setVisible(message.has_value());
    if (message) {
        const ErpSemanticColors& erp = ErpThemeContext::erp();
        const QColor color = state.scanOk() ? erp.success : erp.danger;
        m_scanBox->setStyleSheet(ErpWidgetStyle::box(m_scanBox->objectName(),
                                                     state.scanOk() ? erp.successSoft : erp.dangerSoft,
                                                     ErpRadius::chip, withAlpha(color, 0.4)));
        m_scanIcon->setIconName(state.scanOk() ? u"check_circle"_s : u"error"_s);
        m_scanIcon->setColor(color);
        m_scanText->setText(*message);
        setTextColor(m_scanText, color);
    }

    bottomBar()->setVisible(editable && !loading);
    m_save->setEnabled(!state.busy());
    m_complete->setBusy(state.busy());
    // An order without lines cannot be completed; the save button does not depend on the lines.
    m_complete->setEnabled(!state.lines().empty());
    if (pick)
        renderCards();
}

void PickDetailScreen::renderCards() {
    const std::vector<PickLine>& lines = m_state->lines();
    // The function given here makes a card for a line and connects its edit tap. The tap reports
    // the line's id, not a position, so it still finds the right line after the order of the lines
    // changes.
    syncLineCards(m_cards, *m_cardLayout, lines, [this](const PickLine& line) {
        auto* card = new PickLineCard(line.id);
        connect(card, &PickLineCard::editTapped, this,
                [this](qint64 id) { fireAndForget(m_state->editPicked(id)); });
        return card;
    });
    const bool editable = m_state->editable();
    // Needs one card per line in the same order, which syncLineCards() has to leave behind.
    // setLine() runs for every line, so changed amounts reach existing cards too.
    for (std::size_t i = 0; i < lines.size(); ++i)
        m_cards[i]->setLine(lines[i], m_state->pickedOf(lines[i].id), editable);
}

// render() calls this on every change while the error stands. The same message keeps its widget,
// so the retry button is not replaced under a finger; a different message gets a new one. The
// count check covers the first error: before it nothing has been shown, and an empty message would
// otherwise equal an empty m_shownError and display nothing.
void PickDetailScreen::showError(const QString& message) {
    if (m_errorLayout->count() > 0 && message == m_shownError)
        return;
    m_shownError = message;
    auto* error =
        new PdaEmptyState(message, u"error_outline"_s, u"重试"_s, [this] { fireAndForget(m_state->load()); });
    error->setObjectName(u"loadError"_s);
    replaceLayoutContent(*m_errorLayout, error);
}
