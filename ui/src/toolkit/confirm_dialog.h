#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

class ErpButton;
class QLabel;

// Title, message, a cancel text button and a filled confirm button (red when
// the step is destructive). Only the confirm button answers true.
class ConfirmDialog : public ModalSheet {
    Q_OBJECT
public:
    ConfirmDialog(QWidget* context, const ConfirmRequest& request);

    QCoro::Task<bool> ask();

    ErpButton* confirmButton() const { return m_confirm; }
    ErpButton* cancelButton() const { return m_cancel; }
    QLabel* messageLabel() const { return m_message; }

private:
    QLabel* m_message;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_confirm;
};
