/*
 * Builds a modal dialog around one decimal input and hands the number back through a coroutine.
 * The confirm button and the Return key both lead to submit(), which stores the number and accepts
 * the sheet; ask() waits for the sheet to end and turns its result into a number or nothing.
 */
#include "toolkit/quantity_dialog.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/number_edit.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

QuantityDialog::QuantityDialog(QWidget* context, const QuantityRequest& request)
    : ModalSheet(context, Kind::dialog)
    , m_item(new TextLabel(request.itemName, panel()))
    , m_max(new TextLabel(panel()))
    , m_edit(new NumberEdit(NumberEdit::Mode::decimal, panel())) {
    setObjectName(u"quantityDialog"_s);
    setTitle(request.title);

    m_item->setObjectName(u"itemNameLabel"_s);
    m_item->setWordWrap(true);
    m_item->setTextFormat(Qt::PlainText);
    m_item->setFont(ErpText::font(16, 600));
    m_item->setVisible(!request.itemName.isEmpty());
    contentLayout()->addWidget(m_item);

    m_max->setObjectName(u"maxLabel"_s);
    m_max->setFont(ErpText::font(13));
    setTextColor(m_max, ErpThemeContext::erp().textMuted);
    // The limit is only turned into text here; submit() does not compare against it.
    if (request.max) {
        m_max->setText(u"上限 "_s + formatQuantity(*request.max) + u' ' + request.unit);
    } else {
        m_max->hide();
    }
    contentLayout()->addWidget(m_max);

    m_edit->setObjectName(u"quantityEdit"_s);
    m_edit->setAccessibleName(request.title);
    m_edit->setFont(ErpText::money(28, 600).font);
    m_edit->setPlaceholderText(u"0"_s);
    m_edit->setSuffix(request.unit);
    m_edit->setValue(request.initial);
    // The initial value is selected so that the first key typed replaces it.
    m_edit->selectAll();
    contentLayout()->addWidget(m_edit);
    setInitialFocus(m_edit);

    const auto actions = ConfirmDialog::addActions(this, u"取消"_s, u"确定"_s);
    m_cancel = actions.cancel;
    m_confirm = actions.confirm;
    connect(m_confirm, &ErpButton::clicked, this, &QuantityDialog::submit);
    connect(m_edit, &NumberEdit::returnPressed, this, &QuantityDialog::submit);
}

void QuantityDialog::submit() {
    const auto value = m_edit->value();
    // Without a readable number the sheet is not accepted, and ask() keeps waiting.
    if (!value)
        return;
    // Stored before accept(), because ask() reads it once run() has finished.
    m_value = value;
    accept();
}

QCoro::Task<std::optional<double>> QuantityDialog::ask() {
    const int result = co_await run();
    // Any result other than Accepted gives nothing, which a caller can tell apart from an entered
    // 0.
    co_return result == Accepted ? m_value : std::nullopt;
}
