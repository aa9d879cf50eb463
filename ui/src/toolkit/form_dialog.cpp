#include "toolkit/form_dialog.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kCaptionGap = 4;
constexpr int kFieldGap = 12;
} // namespace

FormDialog::FormDialog(QWidget* context, FormRequest request)
    : ModalSheet(context, Kind::dialog)
    , m_request(std::move(request)) {
    setObjectName(u"formDialog"_s);
    setTitle(m_request.title);
    for (int i = 0; i < m_request.fields.size(); ++i) {
        const FormField& field = m_request.fields.at(i);
        auto* caption = new TextLabel(field.label, panel());
        caption->setFont(ErpText::font(13, 600));
        setTextColor(caption, ErpThemeContext::erp().textMuted);
        contentLayout()->addWidget(caption);
        contentLayout()->addSpacing(kCaptionGap);
        auto* edit = new QLineEdit(field.initialText, panel());
        edit->setObjectName(u"formField%1"_s.arg(i));
        edit->setAccessibleName(field.label);
        edit->setPlaceholderText(field.hint);
        edit->setClearButtonEnabled(true);
        contentLayout()->addWidget(edit);
        if (i + 1 < m_request.fields.size())
            contentLayout()->addSpacing(kFieldGap);
        m_fields.append(edit);
        connect(edit, &QLineEdit::returnPressed, this, [this] { fireAndForget(submit()); });
    }
    if (!m_fields.isEmpty())
        setInitialFocus(m_fields.constFirst());
    // A tap beside the dialog must not throw away what was typed.
    setBarrierDismissible(false);
    const auto actions = ConfirmDialog::addActions(this, u"取消"_s, m_request.confirmLabel);
    m_cancel = actions.cancel;
    m_save = actions.confirm;
    connect(m_save, &ErpButton::clicked, this, [this] { fireAndForget(submit()); });
}

QStringList FormDialog::texts() const {
    QStringList texts;
    for (const QLineEdit* field : m_fields)
        texts.append(field->text());
    return texts;
}

QCoro::Task<void> FormDialog::submit() {
    if (!isOpen() || !m_request.save)
        co_return;
    QPointer<FormDialog> self(this);
    const bool saved = co_await m_request.save(texts());
    // Cancelled, or its page gone, while the save ran.
    if (!self || !isOpen())
        co_return;
    if (saved)
        accept();
}

QCoro::Task<bool> FormDialog::ask() {
    co_return co_await run() == Accepted;
}
