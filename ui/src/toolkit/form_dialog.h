#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

#include <QList>
#include <QStringList>

class ErpButton;
class IconButton;
class QLabel;
class QLineEdit;

// A titled column of captioned inputs (text and number boxes, drop-downs,
// switches) with "取消" and a save button. The save runs with the dialog
// still open: it closes on a save that went through and stays open, with
// what was entered and what the save had to say, on one that did not.
class FormDialog : public ModalSheet {
    Q_OBJECT
public:
    FormDialog(QWidget* context, FormRequest request);

    // True once saved; false when cancelled or when the page went away.
    QCoro::Task<bool> ask();

    // The text and number boxes, in field order.
    QList<QLineEdit*> fields() const;
    // Each field's input: a QLineEdit, QPlainTextEdit, QComboBox or ToggleSwitch.
    QWidget* input(int field) const { return m_rows.value(field).input; }
    // The message under a field; hidden when it has none.
    QLabel* fieldError(int field) const { return m_rows.value(field).error; }
    IconButton* scanButton(int field) const { return m_rows.value(field).scan; }
    QWidget* errorBox() const { return m_errorBox; }
    QLabel* errorLabel() const { return m_errorText; }
    // One value per field as text (see FormField).
    QStringList texts() const;
    ErpButton* saveButton() const { return m_save; }
    ErpButton* cancelButton() const { return m_cancel; }
    bool isSaving() const { return m_saving; }

private:
    struct Row {
        QWidget* input = nullptr;
        QLabel* error = nullptr;
        IconButton* scan = nullptr;
    };
    QWidget* buildField(int index, QWidget* parent);
    QWidget* buildErrorBox(QWidget* parent);
    QCoro::Task<void> submit();
    QCoro::Task<void> loadChoices(int field);
    QCoro::Task<void> scan(int field);
    void setSaving(bool saving);
    void showFeedback(const FormFeedback& feedback);

    FormRequest m_request;
    QList<Row> m_rows;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_save = nullptr;
    IconButton* m_close = nullptr;
    bool m_saving = false;
};
