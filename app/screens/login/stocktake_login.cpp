/*
 * Shows the sign-in form and passes what is typed or scanned to the login state. The button and
 * Enter on the password both go through submit(), and the state answers with two signals. One
 * makes render() set the enabled, busy and password display from the state; the other moves the
 * focus to the field that needs a new entry.
 */
#include "screens/login/stocktake_login.h"

#include "screens/login/stocktake_login_state.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/line_edit_actions.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kFormMaxWidth = 420;

// A square brand tile with the scanner icon.
QWidget* logoTile() {
    auto* tile = new QFrame;
    tile->setObjectName(u"logoTile"_s);
    tile->setFixedSize(76, 76);
    // The object name goes into the style sheet, so it has to be set before this line.
    tile->setStyleSheet(
        ErpWidgetStyle::box(tile->objectName(), ErpThemeContext::theme().primary, ErpRadius::brandTile));
    auto* layout = new QVBoxLayout(tile);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new IconLabel(u"qr_code_scanner"_s, 40, Qt::white), 0, Qt::AlignCenter);
    tile->setAccessibleName(u"仓立达"_s);
    return tile;
}

QLabel* textLabel(const QString& text, const ErpTextStyle& style, const QColor& color,
                  const QString& objectName) {
    auto* label = new TextLabel(text);
    label->setObjectName(objectName);
    style.applyTo(label);
    setTextColor(label, color);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    return label;
}

// A labelled input with a leading icon, as touch-friendly as the buttons.
QLineEdit* labelledField(QVBoxLayout* column, const QString& label, const QString& icon,
                         const QString& objectName) {
    auto* caption = new TextLabel(label);
    // The caption's name follows from the field's: accountEdit gives accountEditLabel.
    caption->setObjectName(objectName + u"Label"_s);
    ErpText::label().applyTo(caption);
    setTextColor(caption, ErpThemeContext::erp().textMuted);
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setAccessibleName(label);
    field->setPlaceholderText(label);
    field->setMinimumHeight(52);
    field->setFont(ErpText::body().font);
    addLeadingIcon(field, icon, label);
    caption->setBuddy(field);
    column->addWidget(caption);
    column->addSpacing(6);
    column->addWidget(field);
    return field;
}

} // namespace

// The screen is passed to the state both as its host and as its parent, so Qt deletes the state
// with the screen.
StocktakeLoginScreen::StocktakeLoginScreen(AppScope scope, QWidget* parent)
    : Page(parent)
    , m_state(new StocktakeLoginScreenState(scope.session, *this, this)) {
    setObjectName(u"loginScreen"_s);
    setTitle(u"登录"_s);
    appBar()->hide();

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"loginScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Creates the input widgets and connects them to m_state, so it comes after the state is made
    // and before render(), which uses the widgets without a null check.
    scroll->setWidget(buildForm());
    setBody(scroll);

    connect(m_state, &StocktakeLoginScreenState::changed, this, &StocktakeLoginScreen::render);
    connect(m_state, &StocktakeLoginScreenState::needsInput, this,
            [this](StocktakeLoginScreenState::Field field) {
                QLineEdit* edit = field == StocktakeLoginScreenState::Field::account ? m_account : m_password;
                edit->setFocus(Qt::OtherFocusReason);
                // With the old text selected, the next scan or keystroke replaces it instead of
                // adding to it.
                edit->selectAll();
            });
    render();
}

QWidget* StocktakeLoginScreen::buildForm() {
    auto* canvas = new QWidget;
    canvas->setObjectName(u"loginCanvas"_s);
    auto* outer = new QHBoxLayout(canvas);
    outer->setContentsMargins(24, 32, 24, 32);

    auto* form = new QWidget;
    form->setMaximumWidth(kFormMaxWidth);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // One part of the spare height goes above the form and two parts below: of 300 spare pixels,
    // 100 and 200, which puts the form a little above the middle.
    column->addStretch(1);
    column->addWidget(logoTile(), 0, Qt::AlignHCenter);
    column->addSpacing(20);
    const ErpTheme& theme = ErpThemeContext::theme();
    column->addWidget(textLabel(u"仓立达 · 盘点机"_s, ErpText::headline(), theme.onSurface, u"loginTitle"_s));
    column->addSpacing(6);
    column->addWidget(textLabel(u"仓库盘点 / 门店销售作业终端"_s, ErpText::body(),
                                ErpThemeContext::erp().textMuted, u"loginSubtitle"_s));
    column->addSpacing(32);

    m_account = labelledField(column, u"账号"_s, u"person"_s, u"accountEdit"_s);
    column->addSpacing(16);
    m_password = labelledField(column, u"密码"_s, u"lock"_s, u"passwordEdit"_s);
    // Made without icon or text; render() sets both, as they change with the password's
    // visibility.
    m_eye = m_password->addAction(QIcon(), QLineEdit::TrailingPosition);
    m_eye->setObjectName(u"obscureToggle"_s);
    connect(m_eye, &QAction::triggered, m_state, &StocktakeLoginScreenState::toggleObscure);
    column->addSpacing(28);

    m_submit = new ErpButton(u"登 录"_s, ErpButton::Variant::filled);
    m_submit->setObjectName(u"loginButton"_s);
    m_submit->setAccessibleName(u"登录"_s);
    m_submit->setFixedHeight(52);
    column->addWidget(m_submit);
    column->addSpacing(20);
    column->addWidget(textLabel(u"仓库无网络时，登录过一次后仍可继续盘点"_s, ErpText::caption(),
                                ErpThemeContext::erp().textSubtle, u"loginFootnote"_s));
    column->addStretch(2);

    // The form takes the whole width of a handheld; on a desktop it stops at
    // its maximum and the margins share what is left.
    outer->addStretch(1);
    // In a page 1000 pixels wide, 952 remain inside the margins; the form stops at 420 and each
    // side gets 266. In one of 360 pixels the form gets nearly all of the remaining 312.
    outer->addWidget(form, 1000);
    outer->addStretch(1);

    // A scanner or keyboard Enter on the account moves on; on the password it submits.
    connect(m_account, &QLineEdit::returnPressed, m_password, qOverload<>(&QWidget::setFocus));
    connect(m_password, &QLineEdit::returnPressed, this, &StocktakeLoginScreen::submit);
    connect(m_submit, &QPushButton::clicked, this, &StocktakeLoginScreen::submit);
    return canvas;
}

// Sets everything again from the state on each change, so it may run at any time once the form is
// built, and as often as needed.
void StocktakeLoginScreen::render() {
    const bool busy = m_state->busy();
    m_account->setEnabled(!busy);
    m_password->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_submit->setBusy(busy);
    const bool hidden = m_state->obscure();
    m_password->setEchoMode(hidden ? QLineEdit::Password : QLineEdit::Normal);
    // No prediction or substitution of what is typed while it is hidden.
    const Qt::InputMethodHints always = Qt::ImhNoAutoUppercase;
    m_password->setInputMethodHints(
        hidden ? always | Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText : always);
    m_eye->setIcon(erpIcon(hidden ? u"visibility_off"_s : u"visibility"_s, ErpThemeContext::erp().textMuted));
    // The text names what a tap will do, not the present state: a hidden password offers to show
    // it.
    const QString eyeText = hidden ? u"显示密码"_s : u"隐藏密码"_s;
    m_eye->setText(eyeText);
    m_eye->setToolTip(eyeText);
}

void StocktakeLoginScreen::submit() {
    // A disabled field sends no Enter, but a scanner's Enter queued before
    // the fields were disabled still arrives.
    if (m_state->busy())
        return;
    // The texts are handed over as copies, so the sign-in does not depend on the fields while it
    // waits.
    fireAndForget(m_state->submit(m_account->text(), m_password->text()));
}

void StocktakeLoginScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // The scanner types into the focused field, so the account field takes
    // the focus, also after the page it replaced (and its focused button) is gone.
    QTimer::singleShot(0, m_account, [account = m_account] {
        // With an account already entered the focus stays where it is, for instance when the page
        // is shown again. The field is also the timer's context object, so the call is dropped if
        // the field is deleted first.
        if (account->text().isEmpty() && account->isVisible())
            account->setFocus();
    });
}
