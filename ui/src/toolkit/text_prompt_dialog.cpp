/*
 * Asks for text in a modal dialog, with either a one-line or a multi-line box depending on the
 * request. Just one of the two box pointers is set, and submit() uses that to find the text. It
 * stores the trimmed answer and accepts the sheet, after which ask() returns it.
 */
#include "toolkit/text_prompt_dialog.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon.h"
#include "toolkit/line_edit_actions.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

TextPromptDialog::TextPromptDialog(QWidget* context, const TextRequest& request)
    : ModalSheet(context, Kind::dialog) {
    setObjectName(u"textPromptDialog"_s);
    setTitle(request.title);
    if (request.lines > 1) {
        m_text = new QPlainTextEdit(panel());
        m_text->setObjectName(u"textEdit"_s);
        m_text->setAccessibleName(request.title);
        m_text->setPlaceholderText(request.hint);
        m_text->setPlainText(request.initialText);
        // Tab moves on to the buttons instead of being typed into the text.
        m_text->setTabChangesFocus(true);
        const int lines = std::max(request.lines, 2);
        // The height follows the font: three lines at a spacing of 20 give 60 + 34 = 94 pixels.
        m_text->setFixedHeight(m_text->fontMetrics().lineSpacing() * lines + 24 + 10);
        contentLayout()->addWidget(m_text);
        setInitialFocus(m_text);
    } else {
        m_line = new QLineEdit(request.initialText, panel());
        m_line->setObjectName(u"textEdit"_s);
        m_line->setAccessibleName(request.title);
        m_line->setPlaceholderText(request.hint);
        enableClearButton(m_line);
        if (!request.icon.isEmpty())
            addLeadingIcon(m_line, request.icon, request.title);
        contentLayout()->addWidget(m_line);
        setInitialFocus(m_line);
        // Only the one-line box submits on Return; in the multi-line box Return starts a new line.
        connect(m_line, &QLineEdit::returnPressed, this, &TextPromptDialog::submit);
    }
    const auto actions = ConfirmDialog::addActions(this, u"取消"_s, request.confirmLabel, request.danger);
    m_cancel = actions.cancel;
    m_confirm = actions.confirm;
    connect(m_confirm, &ErpButton::clicked, this, &TextPromptDialog::submit);
}

void TextPromptDialog::submit() {
    // Blank input is accepted too and becomes an empty string.
    m_answer = (m_line ? m_line->text() : m_text->toPlainText()).trimmed();
    accept();
}

QCoro::Task<std::optional<QString>> TextPromptDialog::ask() {
    const int result = co_await run();
    // A cancelled dialog gives nothing, an empty submission gives an empty string, so callers must
    // not treat the two as the same.
    co_return result == Accepted ? m_answer : std::nullopt;
}
