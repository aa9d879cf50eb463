/*
 * Builds the entry page once and afterwards only redraws it from DamageOutScreenState. Scans, chip
 * taps, typing and the buttons call the state; its changed() signal runs render(), which writes
 * type, message, reason, lines and busy flag back into the widgets. The widgets decide nothing by
 * themselves, so new behaviour belongs in the state and its display in render().
 */
#include "screens/damage/damage_out_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_primary_button.h"
#include "controls/pda_scan_field.h"
#include "screens/damage/adjustment_list_screen.h"
#include "screens/damage/damage_line_card.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/card.h"
#include "toolkit/choice_chip.h"
#include "toolkit/flow_layout.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
QString directionIcon(bool outbound) {
    return outbound ? u"remove_circle"_s : u"add_circle"_s;
}

// Stock going out takes the danger colour and stock coming in the success colour, as on the cards
// of the history list.
QColor directionColor(bool outbound) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    return outbound ? erp.danger : erp.success;
}
} // namespace

// The state receives a maker that builds a new history page at each call. It captures the scope by
// value, so it does not depend on the reference passed in here.
DamageOutScreen::DamageOutScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new DamageOutScreenState(
          scope, *this, [scope] { return std::make_unique<AdjustmentListScreen>(scope); }, this)) {
    setObjectName(u"damageOutScreen"_s);
    setTitle(u"报损 / 其他出入库"_s);
    IconButton* history = addAction(u"history"_s, u"历史单据"_s, u"historyButton"_s);
    connect(history, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->openHistory()); });

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"damageOutBody"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A tap on the scroll area must not take the keyboard focus away from the fields.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // Room at the end, so that the last card scrolls clear of the bottom bar's edge.
    column->setContentsMargins(16, 12, 16, 32);
    column->setSpacing(12);
    column->addWidget(buildHeader());
    column->addWidget(buildScanArea(scope));
    m_noLines = new PdaEmptyState(u"扫描货品条码开始录入"_s, u"qr_code_scanner"_s);
    m_noLines->setObjectName(u"noLines"_s);
    column->addWidget(m_noLines);
    // The cards have a layout of their own, so renderLines() can empty it without touching the
    // header, the scan area or the empty state.
    m_cardLayout = new QVBoxLayout;
    m_cardLayout->setSpacing(10);
    column->addLayout(m_cardLayout);
    column->addStretch(1);
    scroll->setWidget(content);
    setBody(scroll);

    // Icon and action are only starting values; render() sets both again, along with label and
    // colour, before the constructor ends.
    m_submit = new PdaPrimaryButton(
        u"确认提交"_s, [this] { fireAndForget(m_state->submit()); }, directionIcon(true));
    m_submit->setObjectName(u"submitButton"_s);
    setBottomBar(m_submit);

    // The signal covers later changes only, so the first drawing is called by hand. It has to
    // follow all the building above, because render() uses every widget without a null check.
    connect(m_state, &DamageOutScreenState::changed, this, &DamageOutScreen::render);
    render();
}

QWidget* DamageOutScreen::buildHeader() {
    m_header = new Card;
    m_header->setObjectName(u"directionBand"_s);
    QVBoxLayout* column = m_header->contentLayout();
    column->setSpacing(10);
    auto* direction = new QHBoxLayout;
    direction->setSpacing(8);
    m_directionIcon = new IconLabel(QString(), 22);
    direction->addWidget(m_directionIcon);
    m_directionText = new TextLabel;
    m_directionText->setObjectName(u"directionText"_s);
    m_directionText->setFont(ErpText::font(15, 700));
    direction->addWidget(m_directionText, 1);
    column->addLayout(direction);

    auto* chips = new QWidget;
    auto* flow = new FlowLayout(chips);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const AdjustmentType& type : adjustmentTypes()) {
        auto* chip = new ChoiceChip(type.label);
        // render() finds the selected chip by this name, so the prefix must stay the same in both
        // places.
        chip->setObjectName(u"typeChip_"_s + type.code);
        // The tap only reports the code, copied into the closure; which chip looks selected is
        // settled in render().
        connect(chip, &QAbstractButton::clicked, this, [this, code = type.code] { m_state->setType(code); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    column->addWidget(chips);
    return m_header;
}

QWidget* DamageOutScreen::buildScanArea(const AppScope& scope) {
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    m_scan = new PdaScanField(
        scope.messenger, [this](const QString& code) { fireAndForget(m_state->onScan(code)); },
        u"扫描货品条码 / 箱码"_s);
    m_scan->setFeedback(&scope.feedback, false);
    column->addWidget(m_scan);
    m_scanMessage = new TextLabel;
    m_scanMessage->setObjectName(u"scanMessage"_s);
    m_scanMessage->setFont(ErpText::font(14));
    m_scanMessage->setWordWrap(true);
    setTextColor(m_scanMessage, ErpThemeContext::erp().textSubtle);
    column->addWidget(m_scanMessage);
    m_reasonLabel = new TextLabel;
    m_reasonLabel->setObjectName(u"reasonLabel"_s);
    m_reasonLabel->setFont(ErpText::font(13, 600));
    column->addWidget(m_reasonLabel);
    m_reason = new QLineEdit;
    m_reason->setObjectName(u"reasonField"_s);
    // textEdited comes from the user's typing and not from setText(), so the text render() writes
    // does not travel back to the state.
    connect(m_reason, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state->setReason(text); });
    column->addWidget(m_reason);
    return area;
}

// Redraws everything from the state and may run at any time after construction. The direction of
// the type drives the tint, icons, wording and button colour together, so they cannot disagree.
void DamageOutScreen::render() {
    const AdjustmentType& type = m_state->type();
    const bool outbound = type.outbound;
    const QColor color = directionColor(outbound);
    m_header->setTint(color, 0.08, 0.3);
    m_directionIcon->setIconName(directionIcon(outbound));
    m_directionIcon->setColor(color);
    m_directionText->setText(outbound ? u"此单据将【扣减】库存"_s : u"此单据将【增加】库存"_s);
    setTextColor(m_directionText, color);
    for (ChoiceChip* chip : std::as_const(m_chips))
        chip->setSelected(chip->objectName() == u"typeChip_"_s + type.code);

    m_scanMessage->setText(m_state->scanMessage());
    // An empty message hides the label, so it takes no room in the column.
    m_scanMessage->setVisible(!m_state->scanMessage().isEmpty());
    m_reasonLabel->setText(type.label + u"原因（必填）"_s);
    // The visible label also serves as the accessible name of the field below, whose placeholder
    // is just a hint.
    m_reasonLabel->setAccessibleName(m_reasonLabel->text());
    m_reason->setPlaceholderText(type.hint);
    m_reason->setAccessibleName(m_reasonLabel->text());
    // setText() moves the cursor to the end. Skipping it when the texts agree lets the clerk type
    // in the middle of the reason.
    if (m_reason->text() != m_state->reason())
        m_reason->setText(m_state->reason());
    // Only outbound types ask for a reason; for inbound ones label and field are hidden, while the
    // text stays in the state.
    m_reasonLabel->setVisible(outbound);
    m_reason->setVisible(outbound);

    const qsizetype count = m_state->lines().size();
    // Three lines give "确认提交（3 项）"; with none the count is left out.
    m_submit->setLabel(count > 0 ? u"确认提交（"_s + QString::number(count) + u" 项）"_s : u"确认提交"_s);
    m_submit->setIconName(directionIcon(outbound));
    m_submit->setFillColor(color);
    m_submit->setBusy(m_state->busy());
    // With no lines the button gets an empty function, so there is no submit to run.
    m_submit->setAction(count > 0 ? std::function<void()>([this] { fireAndForget(m_state->submit()); })
                                  : std::function<void()>());
    renderLines();
}

void DamageOutScreen::renderLines() {
    while (QLayoutItem* item = m_cardLayout->takeAt(0)) {
        // A card's own button may be what is being handled now.
        if (QWidget* card = item->widget()) {
            // Deletion waits for the event loop, so without hide() the old card would stay visible
            // among the new ones until then.
            card->hide();
            card->deleteLater();
        }
        // takeAt() hands the item over to the caller, and deleting the item does not delete its
        // widget; each is freed separately.
        delete item;
    }
    const QList<DamageOutScreenState::Line>& lines = m_state->lines();
    m_noLines->setVisible(lines.isEmpty());
    // The index is captured by value and not the line, since the list may change after the card is
    // made.
    for (int i = 0; i < lines.size(); ++i)
        m_cardLayout->addWidget(new DamageLineCard(
            lines.at(i), [this, i] { fireAndForget(m_state->editLine(i)); },
            [this, i] { m_state->removeLine(i); }));
}
