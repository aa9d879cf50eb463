/*
 * Shows the shared printer's connection state and device name as two lines of text, without any
 * controls. The constructor builds both labels and renders once, and afterwards each changed
 * signal from the printer rewrites them. The page holds only a reference, so the printer must
 * outlive it.
 */
#include "screens/printer/printer_status_page.h"

#include "print/bluetooth_printer.h"
#include "tokens/typography.h"
#include "toolkit/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The live connection is asked before the recorded state. A state of connected without a live
// connection therefore falls through and reads as not connected.
QString stateText(const BluetoothPrinter& printer) {
    if (printer.isConnected())
        return u"已连接"_s;
    switch (printer.state()) {
    case PrinterConnState::connecting:
        return u"连接中"_s;
    case PrinterConnState::error:
        return u"连接失败"_s;
    case PrinterConnState::connected:
    case PrinterConnState::disconnected:
        break;
    }
    return u"未连接"_s;
}
} // namespace

PrinterStatusPage::PrinterStatusPage(BluetoothPrinter& printer, QWidget* parent)
    : Page(parent)
    , m_printer(printer)
    , m_state(new TextLabel)
    , m_device(new TextLabel) {
    setObjectName(u"printerStatusPage"_s);
    setTitle(u"打印设置"_s);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    m_state->setObjectName(u"printerState"_s);
    m_device->setObjectName(u"printerDevice"_s);
    for (QLabel* label : {m_state, m_device}) {
        // Device names come from outside the program; plain text keeps one containing tags from
        // being laid out as markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setFont(ErpText::body().font);
        column->addWidget(label);
    }
    column->addStretch(1);
    setBody(body);
    connect(&m_printer, &BluetoothPrinter::changed, this, &PrinterStatusPage::render);
    // The signal reports only later changes, so the first texts are set here.
    render();
}

void PrinterStatusPage::render() {
    m_state->setText(u"连接状态：%1"_s.arg(stateText(m_printer)));
    const auto& device = m_printer.current();
    m_device->setText(u"打印机：%1"_s.arg(device ? device->name : u"未选择"_s));
}
