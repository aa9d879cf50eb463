/*
 * Builds a yes-or-no question on top of a modal sheet and turns the way it closes into a bool. The
 * constructor stacks message, optional preview and buttons, and ask() waits for the sheet to
 * finish. The button builder is static so that other dialogs can end with the same pair.
 */
#include "toolkit/confirm_dialog.h"

#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/paper_preview.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The red of a destructive confirmation, whatever the theme.
constexpr QRgb kDanger = 0xFFD32F2F;
} // namespace

// Rejecting is wired here but confirming is not, so each caller must connect the confirm button
// itself. With an empty cancel label the returned cancel pointer stays null.
ConfirmDialog::Actions ConfirmDialog::addActions(ModalSheet* dialog, const QString& cancelLabel,
                                                 const QString& confirmLabel, bool danger) {
    Actions actions;
    if (!cancelLabel.isEmpty()) {
        actions.cancel = new ErpButton(cancelLabel, ErpButton::Variant::text, dialog->panel());
        actions.cancel->setObjectName(u"cancelButton"_s);
        QObject::connect(actions.cancel, &ErpButton::clicked, dialog, &ModalSheet::reject);
        dialog->buttonRow()->addWidget(actions.cancel);
    }
    actions.confirm = new ErpButton(confirmLabel, ErpButton::Variant::filled, dialog->panel());
    actions.confirm->setObjectName(u"confirmButton"_s);
    actions.confirm->setMinimumSize(88, 44);
    if (danger)
        actions.confirm->setFillColor(QColor::fromRgba(kDanger));
    dialog->buttonRow()->addWidget(actions.confirm);
    return actions;
}

ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmRequest& request)
    : ModalSheet(context, Kind::dialog)
    , m_message(new TextLabel(request.message, panel())) {
    setObjectName(u"confirmDialog"_s);
    setTitle(request.title);
    m_message->setObjectName(u"dialogMessage"_s);
    m_message->setWordWrap(true);
    // Shows markup characters in a message literally instead of letting Qt guess at rich text.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(ErpText::font(16));
    // A hidden label takes no room in the layout, so a question without a message leaves no blank
    // line.
    m_message->setVisible(!request.message.isEmpty());
    contentLayout()->addWidget(m_message);
    if (!request.preview.isNull()) {
        m_preview = new PaperPreview(request.preview, panel());
        contentLayout()->addWidget(m_preview);
    }

    const Actions actions = addActions(this, request.cancelLabel, request.confirmLabel, request.danger);
    m_cancel = actions.cancel;
    m_confirm = actions.confirm;
    connect(m_confirm, &ErpButton::clicked, this, &ModalSheet::accept);
    setInitialFocus(m_confirm);
}

QCoro::Task<bool> ConfirmDialog::ask() {
    const int result = co_await run();
    // Cancelling, or any other close that does not give Accepted, counts as no.
    co_return result == Accepted;
}
