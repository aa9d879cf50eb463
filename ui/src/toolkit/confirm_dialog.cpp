#include "toolkit/confirm_dialog.h"

#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ConfirmDialog::ConfirmDialog(QWidget* context, const ConfirmRequest& request)
    : ModalSheet(context, Kind::Dialog)
    , m_message(new TextLabel(request.message, panel()))
    , m_confirm(new ErpButton(request.confirmLabel, ErpButton::Variant::Filled, panel())) {
    setObjectName(u"confirmDialog"_s);
    setTitle(request.title);
    m_message->setObjectName(u"dialogMessage"_s);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(ErpText::font(16));
    m_message->setVisible(!request.message.isEmpty());
    contentLayout()->addWidget(m_message);

    if (!request.cancelLabel.isEmpty()) {
        m_cancel = new ErpButton(request.cancelLabel, ErpButton::Variant::Text, panel());
        m_cancel->setObjectName(u"cancelButton"_s);
        connect(m_cancel, &ErpButton::clicked, this, &ModalSheet::reject);
        buttonRow()->addWidget(m_cancel);
    }
    m_confirm->setObjectName(u"confirmButton"_s);
    m_confirm->setMinimumSize(88, 44);
    if (request.danger)
        m_confirm->setFillColor(QColor::fromRgba(0xFFD32F2F));
    connect(m_confirm, &ErpButton::clicked, this, &ModalSheet::accept);
    buttonRow()->addWidget(m_confirm);
    setInitialFocus(m_confirm);
}

QCoro::Task<bool> ConfirmDialog::ask() {
    const int result = co_await run();
    co_return result == Accepted;
}
