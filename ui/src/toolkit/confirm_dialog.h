#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

class ErpButton;
class PaperPreview;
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
    // The print preview, when the question carries one.
    PaperPreview* preview() const { return m_preview; }

    // The buttons every question dialog ends with, added to its button row: a
    // text button that rejects (none when `cancelLabel` is empty) and a filled
    // confirm button at least 88 by 44, red when `danger` is set. What the
    // confirm button does is the dialog's own business.
    struct Actions {
        ErpButton* cancel = nullptr;
        ErpButton* confirm = nullptr;
    };
    static Actions addActions(ModalSheet* dialog, const QString& cancelLabel, const QString& confirmLabel,
                              bool danger = false);

private:
    QLabel* m_message;
    PaperPreview* m_preview = nullptr;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_confirm = nullptr;
};
