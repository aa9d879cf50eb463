#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

#include <QList>
#include <QStringList>

class ErpButton;
class QLineEdit;

// A titled column of captioned text boxes with "取消" and a save button. The
// save runs with the dialog still open: it closes on a save that went
// through and stays open, with what was typed, on one that did not.
class FormDialog : public ModalSheet {
    Q_OBJECT
public:
    FormDialog(QWidget* context, FormRequest request);

    // True once saved; false when cancelled or when the page went away.
    QCoro::Task<bool> ask();

    QList<QLineEdit*> fields() const { return m_fields; }
    QStringList texts() const;
    ErpButton* saveButton() const { return m_save; }
    ErpButton* cancelButton() const { return m_cancel; }

private:
    QCoro::Task<void> submit();

    FormRequest m_request;
    QList<QLineEdit*> m_fields;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_save = nullptr;
};
