/*
 * Builds the head of a receipt in two parts: a top row with status chip and amount that stays for
 * the life of the card, and a column of label and value rows below it. The constructor leaves both
 * without data, and setReceipt() fills them, updating the chip and amount in place but building
 * the rows anew on each call.
 */
#include "screens/receiving/receipt_header_card.h"

#include "api/receipt.h"
#include "controls/pda_info_row.h"
#include "controls/pda_status_chip.h"
#include "tokens/typography.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReceiptHeaderCard::ReceiptHeaderCard(QWidget* parent)
    : Card(parent)
    , m_status(new PdaStatusChip(QString()))
    , m_amount(new TextLabel)
    , m_rows(new QVBoxLayout) {
    setObjectName(u"receiptHeaderCard"_s);
    auto* top = new QHBoxLayout;
    m_status->setObjectName(u"receiptStatus"_s);
    top->addWidget(m_status, 0, Qt::AlignVCenter);
    top->addStretch(1);
    m_amount->setObjectName(u"receiptAmount"_s);
    m_amount->setFont(ErpText::font(18, 700));
    top->addWidget(m_amount, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(top);
    m_rows->setSpacing(6);
    contentLayout()->addLayout(m_rows);
}

void ReceiptHeaderCard::setReceipt(const Receipt& receipt) {
    m_status->setStatus(receipt.status);
    m_amount->setText(formatMoney(receipt.totalAmount));
    // takeAt() hands over the layout item without deleting its widget, so both are deleted here.
    // It gives null once the column is empty, which ends the loop; without this step a second
    // receipt's rows would pile up under the first's.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // An empty value leaves its row out, so a receipt made by hand shows no 来源单 row rather than a
    // blank one.
    const auto add = [this](const QString& label, const QString& value, bool always = false) {
        if (always || !value.isEmpty())
            m_rows->addWidget(new PdaInfoRow(label, value));
    };
    add(u"来源单"_s, receipt.sourceNo);
    add(u"供应商"_s, receipt.supplierName);
    add(u"品项数"_s, QString::number(receipt.lines.size()) + u" 项"_s, true);
    add(u"入库时间"_s, receipt.receivedAt);
    add(u"备注"_s, receipt.remark);
}
