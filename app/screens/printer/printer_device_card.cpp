/*
 * Lays out one found printer as a row: a kind icon, the name over a subtitle, and at the end
 * either a connected mark or a connect button. The card is fixed once built and follows no later
 * change, so a new connection state needs a new card.
 */
#include "screens/printer/printer_device_card.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PrinterDeviceCard::PrinterDeviceCard(const PrinterDevice& device, bool connected,
                                     std::function<void()> connectAction, QWidget* parent)
    : Card(parent) {
    setObjectName(u"printerDevice_"_s + device.id);
    setAccessibleName(device.name);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The glyph follows the guessed printer kind and the colour follows the connection,
    // independently of each other.
    auto* icon = new IconLabel(device.looksLikeLabelPrinter() ? u"label"_s : u"receipt"_s, 28,
                               connected ? erp.success : erp.textMuted);
    icon->setObjectName(u"deviceIcon"_s);
    row->addWidget(icon);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    auto* name = new TextLabel(device.name);
    name->setObjectName(u"deviceName"_s);
    name->setFont(ErpText::font(15, 600));
    name->setWordWrap(true);
    text->addWidget(name);
    auto* detail = new TextLabel(subtitle(device));
    detail->setObjectName(u"deviceSubtitle"_s);
    detail->setFont(ErpText::font(12));
    setTextColor(detail, erp.textSubtle);
    text->addWidget(detail);
    // The stretch gives the text all spare width, which keeps the mark or button at the row's end.
    row->addLayout(text, 1);

    if (connected) {
        auto* check = new IconLabel(u"check_circle"_s, 24, erp.success);
        check->setObjectName(u"connectedMark"_s);
        check->setAccessibleName(u"已连接"_s);
        row->addWidget(check);
    } else {
        auto* button = new ErpButton(u"连接"_s, ErpButton::Variant::text);
        button->setObjectName(u"connectButton"_s);
        button->setAccessibleName(u"连接 "_s + device.name);
        // The action is used only in this branch; a connected card drops it.
        button->setAction(std::move(connectAction));
        row->addWidget(button);
    }
    contentLayout()->addLayout(row);
}

QString PrinterDeviceCard::subtitle(const PrinterDevice& device) {
    // The test is whether a reading exists, not its value, so a signal of 0 prints as 0 and only a
    // missing one as a dash.
    return (device.looksLikeLabelPrinter() ? u"疑似标签机"_s : u"小票机"_s) + u" · 信号 "_s +
           (device.rssi ? QString::number(*device.rssi) : u"-"_s);
}
