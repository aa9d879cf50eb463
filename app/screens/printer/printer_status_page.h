#pragma once

#include "toolkit/page.h"

class BluetoothPrinter;
class QLabel;

// "打印设置" until the printer settings screen is built: what the printer is
// doing now, and which printer it holds.
class PrinterStatusPage : public Page {
    Q_OBJECT
public:
    explicit PrinterStatusPage(BluetoothPrinter& printer, QWidget* parent = nullptr);

private:
    void render();

    BluetoothPrinter& m_printer;
    QLabel* m_state;
    QLabel* m_device;
};
