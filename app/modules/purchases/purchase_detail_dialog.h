#pragma once

#include "modules/purchases/purchase_row.h"
#include "toolkit/modal_sheet.h"

class ErpButton;

// The read-only facts of one purchase order, closed with "关闭".
class PurchaseDetailDialog : public ModalSheet {
    Q_OBJECT
public:
    PurchaseDetailDialog(QWidget* context, const PurchaseRow& row);

    ErpButton* closeButton() const { return m_close; }

private:
    ErpButton* m_close;
};
