/*
 * Asks for a counted quantity in a bottom sheet and hands it back to an awaiting caller. All input
 * meets in m_state: typing arrives through setText(), the step buttons and chips through bump(),
 * and its changed() signal leads to render(), which brings the input and the comparison box up to
 * date. submit() stores the confirmed value in m_answer before closing, and ask() returns it once
 * run() has finished. followKeyboard() runs beside this and only adjusts the layout.
 */
#include "screens/stocktake/quantity_sheet.h"

#include "components/feedback.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/choice_chip.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/number_edit.h"
#include "toolkit/page.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputMethod>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

// A square outlined button with one glyph, big enough for a gloved thumb. It
// never takes the focus from the quantity input on a tap, so an on-screen
// keyboard stays up while the count is stepped.
class QuantitySheet::StepButton : public QAbstractButton {
public:
    StepButton(const QString& iconName, const QString& name, QWidget* parent)
        : QAbstractButton(parent)
        , m_iconName(iconName) {
        setFixedSize(48, 48);
        // Tab focus keeps the button reachable from a hardware keyboard while a tap leaves the
        // focus where it was.
        setFocusPolicy(Qt::TabFocus);
        setCursor(Qt::PointingHandCursor);
        setToolTip(name);
        setAccessibleName(name);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& erp = ErpThemeContext::erp();
        // A new painter has no brush, so outside a press only the outline is drawn and the sheet
        // shows through.
        if (isDown())
            painter.setBrush(withAlpha(ErpThemeContext::theme().primary, 0.10));
        painter.setPen(QPen(hasFocus() ? ErpThemeContext::theme().primary : erp.borderStrong, 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), ErpRadius::control,
                                ErpRadius::control);
        painter.setFont(iconFont(24));
        painter.setPen(ErpThemeContext::theme().onSurface);
        painter.drawText(rect(), Qt::AlignCenter, iconGlyph(m_iconName));
    }

private:
    QString m_iconName;
};

// m_state takes over name and unit by move, so everything after it reads them from m_state and not
// from the emptied parameters. Members are initialised in the order the class declares them, so
// m_state has to stay declared ahead of the labels, and m_resultBox ahead of the three widgets it
// parents.
QuantitySheet::QuantitySheet(QWidget* context, QString name, QString unit, double initial,
                             std::optional<double> systemQty)
    : ModalSheet(context, Kind::bottomSheet)
    , m_state(std::move(name), std::move(unit), initial, systemQty)
    , m_name(new ElidedLabel(m_state.name(), 2, panel()))
    , m_system(new TextLabel(m_state.systemLine(), panel()))
    , m_minus(new StepButton(u"remove"_s, u"减 1"_s, panel()))
    , m_edit(new NumberEdit(NumberEdit::Mode::decimal, panel()))
    , m_plus(new StepButton(u"add"_s, u"加 1"_s, panel()))
    , m_resultBox(new QFrame(panel()))
    , m_resultIcon(new IconLabel(QString(), 20, QColor(), m_resultBox))
    , m_resultText(new TextLabel(m_resultBox))
    , m_resultUnit(new TextLabel(m_state.unit(), m_resultBox))
    , m_cancel(new ErpButton(u"取消"_s, ErpButton::Variant::outlined, panel()))
    , m_confirm(new ErpButton(u"确认"_s, ErpButton::Variant::filled, panel())) {
    setObjectName(u"quantitySheet"_s);
    // A tap on a step or chip would otherwise hand the focus up to the sheet
    // and take the typing (and an on-screen keyboard) away from the input.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(m_state.name());
    const auto& erp = ErpThemeContext::erp();

    m_name->setObjectName(u"productNameLabel"_s);
    m_name->setFont(ErpText::titleSmall().font);
    contentLayout()->addWidget(m_name);

    m_system->setObjectName(u"systemQtyLabel"_s);
    // Plain text shows a string with characters such as < as it is, where QLabel's automatic
    // format might take it for markup.
    m_system->setTextFormat(Qt::PlainText);
    ErpText::bodySmall().withColor(erp.textMuted).applyTo(m_system);
    contentLayout()->addWidget(m_system);

    auto* quantityLabel = new TextLabel(u"实盘数量"_s, panel());
    quantityLabel->setObjectName(u"quantityLabel"_s);
    quantityLabel->setAlignment(Qt::AlignCenter);
    quantityLabel->setBuddy(m_edit);
    ErpText::caption().withColor(erp.textMuted).applyTo(quantityLabel);
    m_edit->setObjectName(u"quantityEdit"_s);
    m_edit->setAccessibleName(u"实盘数量"_s);
    m_edit->setAlignment(Qt::AlignCenter);
    m_edit->setFont(ErpText::money(28, 700).font);
    m_edit->setSuffix(m_state.unit());
    // Filled before the signals are connected further down, so the starting text is not sent back
    // to m_state as if it had been typed.
    m_edit->setText(m_state.text());
    m_minus->setObjectName(u"minusButton"_s);
    m_plus->setObjectName(u"plusButton"_s);
    auto* stepRow = new QHBoxLayout;
    stepRow->setSpacing(12);
    stepRow->addWidget(m_minus, 0, Qt::AlignVCenter);
    stepRow->addWidget(m_edit, 1);
    stepRow->addWidget(m_plus, 0, Qt::AlignVCenter);
    auto* quantity = new QVBoxLayout;
    quantity->setSpacing(4);
    quantity->addWidget(quantityLabel);
    quantity->addLayout(stepRow);
    contentLayout()->addLayout(quantity);
    // The input has the focus when the sheet opens, so a count can be typed without tapping first.
    setInitialFocus(m_edit);

    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(8);
    // One chip per step offered by the state class. The lambda copies step, because the loop
    // variable is gone by the time a chip is clicked.
    for (double step : QuantitySheetState::chipSteps()) {
        auto* chip = new ChoiceChip(QuantitySheetState::chipLabel(step), panel());
        chip->setObjectName(chipObjectName(step));
        // The same policy as the step buttons: a tap on a chip must not pull the focus out of the
        // input.
        chip->setFocusPolicy(Qt::TabFocus);
        connect(chip, &ChoiceChip::clicked, this, [this, step] { m_state.bump(step); });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    }
    chipRow->addStretch(1);
    contentLayout()->addLayout(chipRow);

    m_resultBox->setObjectName(u"resultBox"_s);
    // Lets the widget paint the style-sheet background that render() sets for each outcome.
    m_resultBox->setAttribute(Qt::WA_StyledBackground);
    m_resultIcon->setObjectName(u"resultIcon"_s);
    m_resultText->setObjectName(u"resultLabel"_s);
    m_resultText->setTextFormat(Qt::PlainText);
    m_resultText->setFont(ErpText::label().font);
    m_resultUnit->setObjectName(u"resultUnitLabel"_s);
    m_resultUnit->setTextFormat(Qt::PlainText);
    ErpText::caption().withColor(erp.textMuted).applyTo(m_resultUnit);
    auto* result = new QHBoxLayout(m_resultBox);
    result->setContentsMargins(14, 12, 14, 12);
    result->setSpacing(8);
    result->addWidget(m_resultIcon);
    // The verdict text stretches, which pushes the unit to the right edge of the box.
    result->addWidget(m_resultText, 1);
    result->addWidget(m_resultUnit);
    contentLayout()->addWidget(m_resultBox);

    m_cancel->setObjectName(u"cancelButton"_s);
    m_confirm->setObjectName(u"confirmButton"_s);
    m_cancel->setFixedHeight(48);
    m_confirm->setFixedHeight(48);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    // Stretch factors 1 and 2 favour the confirm button, giving it about twice the width of
    // cancel.
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_confirm, 2);
    contentLayout()->addSpacing(4);
    contentLayout()->addLayout(buttons);

    connect(m_minus, &QAbstractButton::clicked, this, [this] { m_state.bump(-1); });
    connect(m_plus, &QAbstractButton::clicked, this, [this] { m_state.bump(1); });
    // textChanged also fires when render() calls setText(), so a step's new text comes back to
    // m_state. It equals what the state already holds, and render() compares the texts before
    // writing, which stops the two from chasing each other.
    connect(m_edit, &QLineEdit::textChanged, &m_state, &QuantitySheetState::setText);
    connect(&m_state, &QuantitySheetState::changed, this, &QuantitySheet::render);
    connect(m_cancel, &ErpButton::clicked, this, &ModalSheet::reject);
    connect(m_confirm, &ErpButton::clicked, this, &QuantitySheet::submit);
    // The input method belongs to the application and outlives the sheet; naming this as receiver
    // ends the connection when the sheet is destroyed.
    connect(QGuiApplication::inputMethod(), &QInputMethod::keyboardRectangleChanged, this,
            &QuantitySheet::followKeyboard);

    // Signals report later changes only, so both are called once here: a keyboard may already be
    // up, and the comparison box needs its first verdict or has to be hidden.
    followKeyboard();
    render();
}

// The sign goes into the word and abs() removes it from the number, so a step of -5 gives
// "chipMinus" followed by the formatted 5, and tests or styles can tell it from the +5 chip.
QString QuantitySheet::chipObjectName(double step) {
    return (step < 0 ? u"chipMinus"_s : u"chipPlus"_s) + formatQuantity(std::abs(step));
}

void QuantitySheet::render() {
    // A step rewrites the text; typing has already put it there, and writing it
    // again would move the cursor under the operator's fingers.
    if (m_edit->text() != m_state.text())
        m_edit->setText(m_state.text());

    // Without a book quantity there is nothing to compare with.
    const std::optional<QuantitySheetState::Verdict> verdict = m_state.verdict();
    // The box is hidden before the early return, so a verdict from before cannot stay on screen
    // once there is none.
    m_resultBox->setVisible(verdict.has_value());
    if (!verdict)
        return;
    const auto& erp = ErpThemeContext::erp();
    // The success colours are the starting point and stay for any outcome other than surplus or
    // shortage.
    QColor fg = erp.success;
    QColor bg = erp.successSoft;
    if (verdict->outcome == QuantitySheetState::Outcome::surplus) {
        fg = erp.info;
        bg = erp.infoSoft;
    } else if (verdict->outcome == QuantitySheetState::Outcome::shortage) {
        fg = erp.warning;
        bg = erp.warningSoft;
    }
    m_resultBox->setStyleSheet(ErpWidgetStyle::box(m_resultBox->objectName(), bg, ErpRadius::box));
    m_resultIcon->setIconName(verdict->iconName);
    m_resultIcon->setColor(fg);
    m_resultText->setText(verdict->text);
    setTextColor(m_resultText, fg);
    // The box is read out as one phrase, verdict and unit together, because the unit is a label of
    // its own.
    m_resultBox->setAccessibleName(verdict->text + u' ' + m_state.unit());
}

// Closes the sheet only with a usable number. When confirmed() has no value, the message appears,
// the focus returns to the input and the sheet stays open with the text as it was.
void QuantitySheet::submit() {
    const auto value = m_state.confirmed();
    if (!value) {
        ErpToast::error(this, QuantitySheetState::invalidMessage());
        m_edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    // Stored before accept(), because ask() reads m_answer as soon as run() reports Accepted.
    m_answer = value;
    accept();
}

void QuantitySheet::followKeyboard() {
    // The buttons stay above an on-screen keyboard: the sheet's bottom margin grows with it.
    const int keyboard = int(std::ceil(QGuiApplication::inputMethod()->keyboardRectangle().height()));
    auto* layout = panel()->layout();
    const QMargins margins = layout->contentsMargins();
    // The usual margin of 16 comes on top of the keyboard: a height of 300.4 is rounded up to 301
    // and gives 317, and no keyboard gives 16 again.
    const int bottom = keyboard + 16;
    // An unchanged margin needs no new layout; the keyboard rectangle can also change in ways that
    // leave its height alone.
    if (margins.bottom() == bottom)
        return;
    layout->setContentsMargins(margins.left(), margins.top(), margins.right(), bottom);
    if (isOpen()) {
        // Places the panel again for its new height.
        QResizeEvent event(size(), size());
        // The sheet's own size has not changed, so old and new size are equal and the event serves
        // only to run the resize handling. sendEvent() delivers it before returning, which is why
        // it can live on the stack.
        QCoreApplication::sendEvent(this, &event);
    }
}

QCoro::Task<std::optional<double>> QuantitySheet::ask() {
    const int result = co_await run();
    // Anything but Accepted gives no value, so a caller can tell a cancelled sheet from a count of
    // 0.
    co_return result == Accepted ? m_answer : std::nullopt;
}

// Shows a sheet over the page and waits for its answer; a null page gives no value without showing
// anything. The strings are taken by value, so they live in the coroutine and do not depend on the
// caller's copies.
QCoro::Task<std::optional<double>> QuantitySheet::ask(Page* page, QString name, QString unit, double initial,
                                                      std::optional<double> systemQty) {
    if (!page)
        co_return std::nullopt;
    auto sheet = std::make_unique<QuantitySheet>(page, std::move(name), std::move(unit), initial, systemQty);
    sheet->setFullHeight(true);
    // The sheet is owned by this coroutine's frame. Awaiting here, and not handing the inner task
    // on, keeps it alive until the answer has been read, and it is destroyed on the way out.
    co_return co_await sheet->ask();
}
