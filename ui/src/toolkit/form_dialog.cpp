/*
 * Builds a dialog from a list of field descriptions and keeps it open until a save succeeds or the
 * user leaves. Each field becomes a row whose index matches its place in the request, and values,
 * errors, choices and scans are all matched by that index. Saving runs from submit() through the
 * request's save callback; a failure comes back through showFeedback(). The coroutines can outlive
 * the dialog, so after each wait they check that it still exists before touching members.
 */
#include "toolkit/form_dialog.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/line_edit_actions.h"
#include "toolkit/text_label.h"
#include "toolkit/text_prompt_dialog.h"
#include "toolkit/toggle_switch.h"
#include "util/fire_and_forget.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Pixel gaps: from caption to input, between fields, and between the two halves of a pair.
constexpr int kCaptionGap = 4;
constexpr int kFieldGap = 12;
constexpr int kPairGap = 12;
// What keeps two boxes side by side on a handheld instead of pushing the row wider.
constexpr int kPairedMinimumWidth = 64;
constexpr int kPrefixGap = 4;
// The style's left padding of a text box, where the mark stands.
constexpr int kPrefixLeft = 12;

// A number box with a fixed mark ("¥") inside it, before the text.
class PrefixedLineEdit : public QLineEdit {
public:
    // Reserves room for the mark through the text margins, so typed text starts behind it. A mark
    // 9 pixels wide adds 9 + 4 to the left margin. The width is measured once, after adjustSize(),
    // as a label has no useful size before that.
    PrefixedLineEdit(const QString& prefix, QWidget* parent)
        : QLineEdit(parent)
        , m_prefix(new TextLabel(prefix, this)) {
        m_prefix->setObjectName(u"fieldPrefix"_s);
        setTextColor(m_prefix, ErpThemeContext::erp().textMuted);
        m_prefix->adjustSize();
        const QMargins margins = textMargins();
        setTextMargins(margins.left() + m_prefix->width() + kPrefixGap, margins.top(), margins.right(),
                       margins.bottom());
    }

protected:
    // The mark lies outside any layout, so it is centred by hand whenever the box changes size.
    void resizeEvent(QResizeEvent* event) override {
        QLineEdit::resizeEvent(event);
        m_prefix->move(kPrefixLeft, (height() - m_prefix->height()) / 2);
    }

private:
    TextLabel* m_prefix;
};

// As tall as its content, so a short form shows whole and only a long one
// (on a short screen) scrolls.
class FormScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea limits its own hint to a modest size, which would make long forms scroll even
    // with room to spare. Adding the contents margins keeps the frame from eating into the
    // content.
    QSize sizeHint() const override {
        const QWidget* content = widget();
        if (!content)
            return QScrollArea::sizeHint();
        return content->sizeHint().grownBy(contentsMargins());
    }
};

// The star is for display only; the accessible name uses the plain label, and submit() does not
// look at the required flag.
QString captionOf(const FormField& field) {
    return field.required ? field.label + u" *"_s : field.label;
}
} // namespace

FormDialog::FormDialog(QWidget* context, FormRequest request)
    : ModalSheet(context, Kind::dialog)
    , m_request(std::move(request)) {
    setObjectName(u"formDialog"_s);
    setTitle(m_request.title);
    // Only a dialog with a title icon fills m_close here, which is why setSaving() checks it.
    if (!m_request.icon.isEmpty()) {
        setTitleIcon(m_request.icon);
        m_close = closeButton();
    }
    if (m_request.maxWidth > 0)
        setMaximumPanelWidth(m_request.maxWidth);
    if (m_request.maxHeight > 0)
        setMaximumPanelHeight(m_request.maxHeight);

    auto* area = new FormScrollArea(panel());
    area->setObjectName(u"formFields"_s);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kFieldGap);

    // The rows get their final size first, because buildField() writes into m_rows by index and
    // holds a reference while doing so.
    m_rows.resize(m_request.fields.size());
    for (int i = 0; i < m_request.fields.size(); ++i) {
        // A last field marked besideNext has no partner and takes a full row.
        const bool paired = m_request.fields.at(i).besideNext && i + 1 < m_request.fields.size();
        if (!paired) {
            column->addWidget(buildField(i, body));
            continue;
        }
        auto* pair = new QHBoxLayout;
        pair->setSpacing(kPairGap);
        pair->addWidget(buildField(i, body), 1, Qt::AlignTop);
        pair->addWidget(buildField(i + 1, body), 1, Qt::AlignTop);
        column->addLayout(pair);
        // The partner is already built, so it is skipped. If fields 0 and 1 both carry the flag, 0
        // pairs with 1 and field 2 starts afresh.
        ++i;
    }
    column->addWidget(buildErrorBox(body));
    // Takes up spare height at the bottom, so the fields stay together at the top.
    column->addStretch(1);
    // The scroll area owns the body from here on.
    area->setWidget(body);
    // setWidget() fills it; the panel's colour should show through.
    body->setAutoFillBackground(false);
    contentLayout()->addWidget(area, 1);

    if (!m_rows.isEmpty())
        setInitialFocus(m_rows.constFirst().input);
    // A tap beside the dialog must not throw away what was typed.
    setBarrierDismissible(false);
    // The cancel label is never empty here, so m_cancel is set and setSaving() can use it
    // unchecked.
    const auto actions = ConfirmDialog::addActions(this, u"取消"_s, m_request.confirmLabel);
    m_cancel = actions.cancel;
    m_save = actions.confirm;
    if (!m_request.confirmIcon.isEmpty())
        m_save->setIconName(m_request.confirmIcon);
    // Goes to submit() instead of accept(), so that a failed save leaves the dialog open with its
    // input.
    connect(m_save, &ErpButton::clicked, this, [this] { fireAndForget(submit()); });
}

// Builds caption, input and a hidden error line for one field, stores the parts in m_rows[index]
// and returns the box to place. Each kind must set row.input, which is used without a check after
// the switch.
QWidget* FormDialog::buildField(int index, QWidget* parent) {
    const FormField& field = m_request.fields.at(index);
    // The second half of a pair is recognised by the flag on the field before it.
    const bool paired = field.besideNext || (index > 0 && m_request.fields.at(index - 1).besideNext);
    Row& row = m_rows[index];
    auto* box = new QWidget(parent);
    auto* stack = new QVBoxLayout(box);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(kCaptionGap);
    const auto& erp = ErpThemeContext::erp();

    auto* caption = new TextLabel(captionOf(field), box);
    caption->setFont(ErpText::font(13, 600));
    setTextColor(caption, erp.textMuted);

    switch (field.kind) {
    case FormField::Kind::toggle: {
        auto* line = new QHBoxLayout;
        auto* labels = new QVBoxLayout;
        labels->setSpacing(2);
        caption->setFont(ErpText::font(15, 600));
        setTextColor(caption, ErpThemeContext::theme().onSurface);
        labels->addWidget(caption);
        if (!field.subtitle.isEmpty()) {
            auto* subtitle = new TextLabel(field.subtitle, box);
            subtitle->setWordWrap(true);
            subtitle->setFont(ErpText::font(12));
            setTextColor(subtitle, erp.textSubtle);
            labels->addWidget(subtitle);
        }
        line->addLayout(labels, 1);
        auto* toggle = new ToggleSwitch(box);
        // Uses the same "1" for on that texts() returns, so a saved value can be passed back as
        // initial text.
        toggle->setChecked(field.initialText == u"1"_s);
        line->addWidget(toggle, 0, Qt::AlignVCenter);
        stack->addLayout(line);
        row.input = toggle;
        break;
    }
    case FormField::Kind::choice: {
        stack->addWidget(caption);
        auto* combo = new QComboBox(box);
        combo->setPlaceholderText(field.hint);
        // No choice at first, so the hint shows and texts() returns an empty string. The entries
        // arrive later through loadChoices().
        combo->setCurrentIndex(-1);
        stack->addWidget(combo);
        row.input = combo;
        break;
    }
    case FormField::Kind::text:
    case FormField::Kind::number: {
        stack->addWidget(caption);
        // A multi-line box leaves the switch early, so it gets no prefix, no scan button and no
        // saving on Enter.
        if (field.kind == FormField::Kind::text && field.lines > 1) {
            auto* text = new QPlainTextEdit(box);
            text->setPlainText(field.initialText);
            text->setPlaceholderText(field.hint);
            // Tab moves to the next field instead of typing a tab character.
            text->setTabChangesFocus(true);
            // The height follows the wanted number of lines: 3 lines at a spacing of 20 give 60 +
            // 34 = 94 pixels. Longer text scrolls inside the box.
            text->setFixedHeight(text->fontMetrics().lineSpacing() * field.lines + 24 + 10);
            stack->addWidget(text);
            row.input = text;
            break;
        }
        QLineEdit* edit =
            field.prefix.isEmpty() ? new QLineEdit(box) : new PrefixedLineEdit(field.prefix, box);
        edit->setText(field.initialText);
        edit->setPlaceholderText(field.hint);
        // Half a handheld's width has no room for a clear button.
        if (field.kind == FormField::Kind::text && !paired)
            enableClearButton(edit);
        if (field.kind == FormField::Kind::number) {
            // Limits the characters, not the form of the number: 12.5 passes, but so do an empty
            // box and 1.2.3, so whoever receives the texts must still parse them.
            edit->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9.]*"_s), edit));
            edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        }
        // Enter saves from any single-line box. Pressing it again during a save does nothing, as
        // submit() tests m_saving.
        connect(edit, &QLineEdit::returnPressed, this, [this] { fireAndForget(submit()); });
        if (field.scanTooltip.isEmpty()) {
            stack->addWidget(edit);
        } else {
            auto* line = new QHBoxLayout;
            line->setSpacing(4);
            line->addWidget(edit, 1);
            row.scan = new IconButton(u"qr_code_scanner"_s, field.scanTooltip, box);
            row.scan->setIconColor(ErpThemeContext::theme().primary);
            // Captures the index rather than the row, as scan() looks up both the request field
            // and the input by it.
            connect(row.scan, &IconButton::clicked, this, [this, index] { fireAndForget(scan(index)); });
            line->addWidget(row.scan);
            stack->addLayout(line);
        }
        row.input = edit;
        break;
    }
    }
    // Applies to whatever input the switch made, toggles and choices included.
    if (paired)
        row.input->setMinimumWidth(kPairedMinimumWidth);
    row.input->setObjectName(u"formField%1"_s.arg(index));
    row.input->setAccessibleName(field.label);

    row.error = new TextLabel(box);
    row.error->setObjectName(u"fieldError%1"_s.arg(index));
    row.error->setWordWrap(true);
    row.error->setFont(ErpText::font(12));
    setTextColor(row.error, erp.danger);
    // Stays hidden, taking no room, until showFeedback() has a message for this field.
    row.error->hide();
    stack->addWidget(row.error);
    return box;
}

QWidget* FormDialog::buildErrorBox(QWidget* parent) {
    const auto& erp = ErpThemeContext::erp();
    m_errorBox = new QWidget(parent);
    m_errorBox->setObjectName(u"formError"_s);
    m_errorBox->setAttribute(Qt::WA_StyledBackground);
    // The style is built from the object name, so the name must be set before this.
    m_errorBox->setStyleSheet(ErpWidgetStyle::box(m_errorBox->objectName(), erp.dangerSoft, ErpRadius::box));
    auto* line = new QHBoxLayout(m_errorBox);
    line->setContentsMargins(12, 10, 12, 10);
    line->setSpacing(8);
    line->addWidget(new IconLabel(u"error_outline"_s, 20, erp.danger, m_errorBox), 0, Qt::AlignTop);
    m_errorText = new TextLabel(m_errorBox);
    m_errorText->setWordWrap(true);
    m_errorText->setFont(ErpText::font(13));
    setTextColor(m_errorText, erp.danger);
    line->addWidget(m_errorText, 1);
    m_errorBox->hide();
    return m_errorBox;
}

// Contains only the single-line boxes, so positions can differ from field indexes: after a toggle
// at 0, the text field 1 comes first here. Prefixed boxes are included, as they derive from
// QLineEdit.
QList<QLineEdit*> FormDialog::fields() const {
    QList<QLineEdit*> boxes;
    for (const Row& row : m_rows) {
        if (auto* edit = qobject_cast<QLineEdit*>(row.input))
            boxes.append(edit);
    }
    return boxes;
}

// Gives one string per row in field order, so the save callback can rely on positions. A choice is
// its index, or empty if none is picked; a toggle is "1" or "0". The text 5, the second choice and
// a toggle switched on give "5", "1", "1". An input of another type still adds an empty string to
// keep the order.
QStringList FormDialog::texts() const {
    QStringList values;
    for (const Row& row : m_rows) {
        if (auto* edit = qobject_cast<QLineEdit*>(row.input))
            values.append(edit->text());
        else if (auto* text = qobject_cast<QPlainTextEdit*>(row.input))
            values.append(text->toPlainText());
        else if (auto* combo = qobject_cast<QComboBox*>(row.input))
            values.append(combo->currentIndex() < 0 ? QString() : QString::number(combo->currentIndex()));
        else if (auto* toggle = qobject_cast<ToggleSwitch*>(row.input))
            values.append(toggle->isChecked() ? u"1"_s : u"0"_s);
        else
            values.append(QString());
    }
    return values;
}

// Switches the buttons and toggles between saving and idle. m_saving is what submit() tests, so it
// blocks a second save started with Enter, which the disabled button would not.
void FormDialog::setSaving(bool saving) {
    m_saving = saving;
    m_save->setBusy(saving);
    m_save->setLabel(saving ? m_request.savingLabel : m_request.confirmLabel);
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    if (m_close)
        m_close->setEnabled(!saving);
    for (const Row& row : m_rows) {
        if (auto* toggle = qobject_cast<ToggleSwitch*>(row.input))
            toggle->setEnabled(!saving);
    }
}

// Replaces the previous feedback completely: a field without a message now loses its old error
// text and outline.
void FormDialog::showFeedback(const FormFeedback& feedback) {
    for (int i = 0; i < m_rows.size(); ++i) {
        const QString message = feedback.fieldErrors.value(i);
        const Row& row = m_rows.at(i);
        row.error->setText(message);
        row.error->setVisible(!message.isEmpty());
        // The style outlines a box in error red.
        if (row.input->property("error").toBool() != !message.isEmpty()) {
            row.input->setProperty("error", !message.isEmpty());
            row.input->style()->unpolish(row.input);
            row.input->style()->polish(row.input);
        }
    }
    m_errorText->setText(feedback.error);
    m_errorBox->setVisible(!feedback.error.isEmpty());
    // Error lines appearing or vanishing change the height needed, so the panel is laid out last.
    layoutPanel();
}

// Runs one save at a time and closes the dialog only if it succeeds. Without a save callback it
// does nothing.
QCoro::Task<void> FormDialog::submit() {
    if (!isOpen() || m_saving || !m_request.save)
        co_return;
    // Taken before the wait, since the dialog may be destroyed while the callback runs; this
    // pointer then turns null.
    QPointer<FormDialog> self(this);
    setSaving(true);
    const bool saved = co_await m_request.save(texts());
    // Cancelled, or its page gone, while the save ran.
    if (!self || !isOpen())
        co_return;
    // Back to idle first, so after a failed save the user can correct the input and try again.
    setSaving(false);
    if (saved) {
        accept();
        co_return;
    }
    if (m_request.feedback)
        showFeedback(m_request.feedback());
}

// Fetches the entries for one choice field while the dialog is already in use.
QCoro::Task<void> FormDialog::loadChoices(int field) {
    QPointer<FormDialog> self(this);
    // In this frame: the request goes with the dialog.
    const auto load = m_request.fields.at(field).loadChoices;
    const QStringList choices = co_await load();
    if (!self)
        co_return;
    // The combo box is looked up only after the wait, once the dialog is known to exist.
    auto* combo = qobject_cast<QComboBox*>(m_rows.at(field).input);
    if (!combo)
        co_return;
    combo->clear();
    combo->addItems(choices);
    // Filling an empty combo box can select its first entry. Clearing the selection makes sure an
    // untouched choice is still reported as empty.
    combo->setCurrentIndex(-1);
}

// Asks for a code in a second dialog and puts it into the field, replacing the text there. The
// coroutine owns the prompt and so keeps it alive through the wait.
QCoro::Task<void> FormDialog::scan(int field) {
    QPointer<FormDialog> self(this);
    auto prompt = std::make_unique<TextPromptDialog>(this, m_request.fields.at(field).scanPrompt);
    const std::optional<QString> code = co_await prompt->ask();
    // The pointer is tested first, because isOpen() needs a living dialog. A cancelled prompt
    // gives no code and leaves the text alone.
    if (!self || !code || !isOpen())
        co_return;
    if (auto* edit = qobject_cast<QLineEdit*>(m_rows.at(field).input))
        edit->setText(*code);
}

// Opens the dialog before loading, so slow choices do not delay it, and the loaders run side by
// side without being awaited. The answer is true only for Accepted, which submit() brings about
// after a successful save.
QCoro::Task<bool> FormDialog::ask() {
    open();
    for (int i = 0; isOpen() && i < m_request.fields.size(); ++i) {
        if (m_request.fields.at(i).kind == FormField::Kind::choice && m_request.fields.at(i).loadChoices)
            fireAndForget(loadChoices(i));
    }
    co_return co_await run() == Accepted;
}
