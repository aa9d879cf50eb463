#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

#include <optional>

class ErpButton;
class QLineEdit;
class QPlainTextEdit;

// Asks for a line of text (or a few lines); the answer is trimmed and may be empty.
class TextPromptDialog : public ModalSheet {
    Q_OBJECT
public:
    TextPromptDialog(QWidget* context, const TextRequest& request);

    QCoro::Task<std::optional<QString>> ask();

    // One of the two is set, by the number of lines asked for.
    QLineEdit* lineEdit() const { return m_line; }
    QPlainTextEdit* textEdit() const { return m_text; }
    ErpButton* confirmButton() const { return m_confirm; }
    ErpButton* cancelButton() const { return m_cancel; }

private:
    void submit();

    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_text = nullptr;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_confirm = nullptr;
    std::optional<QString> m_answer;
};
