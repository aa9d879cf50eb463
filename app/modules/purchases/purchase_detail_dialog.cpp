/*
 * Builds a dialog from one order: the constructor turns each label and value pair of the row into
 * a line and keeps no reference to the row, so the list may reload while the dialog is open.
 */
#include "modules/purchases/purchase_detail_dialog.h"

#include "controls/pda_info_row.h"
#include "tokens/typography.h"
#include "toolkit/button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PurchaseDetailDialog::PurchaseDetailDialog(QWidget* context, const PurchaseRow& row)
    : ModalSheet(context, Kind::dialog)
    , m_close(new ErpButton(u"关闭"_s, ErpButton::Variant::text, panel())) {
    setObjectName(u"purchaseDetailDialog"_s);
    // An order without a number still gets a heading, the generic one.
    setTitle(row.orderNo.isEmpty() ? u"采购单"_s : row.orderNo);
    for (const auto& [label, value] : row.details()) {
        auto* line = new PdaInfoRow(label, value, panel());
        line->labelLabel()->setFont(ErpText::font(12));
        line->valueLabel()->setFont(ErpText::font(13));
        contentLayout()->addWidget(line);
    }
    m_close->setObjectName(u"closeButton"_s);
    connect(m_close, &ErpButton::clicked, this, &ModalSheet::accept);
    buttonRow()->addWidget(m_close);
    setInitialFocus(m_close);
}
