/*
 * Lays out the scan panel, the line cards and the submit button, and redraws them from the state.
 * User input goes to the state, which answers with changed(), and render() then rebuilds
 * everything that depends on it. Typing a quantity is the exception: it updates the state without
 * that signal, so the field being edited is not replaced under the user.
 */
#include "screens/replenish/replenish_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "screens/replenish/replenish_line_card.h"
#include "screens/replenish/replenish_list_screen.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/card.h"
#include "toolkit/icon_button.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// The page passes itself to the state as its screen host. The history factory captures the scope
// by copy, so it does not depend on the constructor's argument when it is called later.
ReplenishScreen::ReplenishScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new ReplenishScreenState(
          scope, *this, [scope] { return std::make_unique<ReplenishListScreen>(scope); }, this)) {
    setObjectName(u"replenishScreen"_s);
    setTitle(u"补货申请"_s);
    IconButton* history = addAction(u"list_alt"_s, u"申请记录"_s, u"historyButton"_s);
    connect(history, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->openHistory()); });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"replenishBody"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Room at the end, so that the last card scrolls clear of the bottom bar's edge.
    column->setContentsMargins(16, 12, 16, 32);
    column->setSpacing(12);
    column->addWidget(buildScanPanel(scope));
    m_noLines = new PdaEmptyState(u"还没有添加商品"_s, u"shopping_cart"_s);
    m_noLines->setObjectName(u"noLines"_s);
    m_noLines->setDescription(u"扫描商品条码，系统会自动算出建议补货量"_s);
    column->addWidget(m_noLines);
    m_cardLayout = new QVBoxLayout;
    m_cardLayout->setSpacing(10);
    column->addLayout(m_cardLayout);
    column->addStretch(1);
    scroll->setWidget(content);
    setBody(scroll);

    m_submit = new PdaPrimaryButton(
        u"提交补货申请"_s, [this] { fireAndForget(m_state->submit()); }, u"send"_s);
    m_submit->setObjectName(u"submitButton"_s);
    setBottomBar(m_submit);

    connect(m_state, &ReplenishScreenState::changed, this, &ReplenishScreen::render);
    // Nothing has emitted changed() yet, so the first drawing is made by hand; it needs the
    // widgets created above.
    render();
}

QWidget* ReplenishScreen::buildScanPanel(const AppScope& scope) {
    auto* panel = new Card;
    panel->setObjectName(u"scanPanel"_s);
    panel->setTint(ErpThemeContext::theme().primary, 0.06, 0.0);
    QVBoxLayout* column = panel->contentLayout();
    column->setSpacing(8);
    m_scan = new PdaScanField(
        scope.messenger, [this](const QString& code) { fireAndForget(m_state->onScan(code)); },
        u"扫描商品条码添加"_s);
    m_scan->setFeedback(&scope.feedback, false);
    column->addWidget(m_scan);
    m_scanMessage = new TextLabel;
    m_scanMessage->setObjectName(u"scanMessage"_s);
    m_scanMessage->setFont(ErpText::font(13));
    m_scanMessage->setWordWrap(true);
    setTextColor(m_scanMessage, ErpThemeContext::erp().textSubtle);
    column->addWidget(m_scanMessage);
    return panel;
}

void ReplenishScreen::render() {
    m_scanMessage->setText(m_state->scanMessage());
    // An empty message hides the label, so it takes up no room in the panel.
    m_scanMessage->setVisible(!m_state->scanMessage().isEmpty());
    const qsizetype count = m_state->lines().size();
    m_submit->setLabel(count > 0 ? u"提交补货申请（"_s + QString::number(count) + u" 项）"_s
                                 : u"提交补货申请"_s);
    m_submit->setBusy(m_state->busy());
    // With no lines the button gets an empty action in place of the one it was built with; the
    // first line added brings the action back on the next render.
    m_submit->setAction(count > 0 ? std::function<void()>([this] { fireAndForget(m_state->submit()); })
                                  : std::function<void()>());
    renderLines();
}

void ReplenishScreen::renderLines() {
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately. The card is hidden at once because deleteLater() leaves it alive until control
    // returns to the event loop, and it would otherwise stay visible beside its replacement.
    while (QLayoutItem* item = m_cardLayout->takeAt(0)) {
        // A card's own button may be what is being handled now.
        if (QWidget* card = item->widget()) {
            card->hide();
            card->deleteLater();
        }
        delete item;
    }
    const QList<ReplenishScreenState::Line>& lines = m_state->lines();
    m_noLines->setVisible(lines.isEmpty());
    for (int i = 0; i < lines.size(); ++i)
        m_cardLayout->addWidget(new ReplenishLineCard(
            lines.at(i), [this, i](const QString& text) { m_state->setRequestText(i, text); },
            [this, i] { m_state->removeLine(i); }));
}
