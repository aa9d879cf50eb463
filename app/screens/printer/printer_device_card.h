#pragma once

#include "print/bluetooth_printer.h"
#include "toolkit/card.h"

#include <functional>

// One printer found nearby: its kind and signal, and either the mark of the
// connected printer or the button that connects to it.
class PrinterDeviceCard : public Card {
    Q_OBJECT
public:
    PrinterDeviceCard(const PrinterDevice& device, bool connected, std::function<void()> connectAction,
                      QWidget* parent = nullptr);

    // "小票机 · 信号 -60", "疑似标签机 · 信号 -": what the card says under the name.
    static QString subtitle(const PrinterDevice& device);
};
