/*
 * Builds the printer settings page and redraws it from PrinterSettingState. Controls never change
 * the widgets' meaning themselves: they call the state, the state or the shared printer emits
 * changed, and render() copies the new values into the widgets. The build methods create the
 * widgets that render() uses without null checks, so all of them must run before the first render.
 * Operations that take time are started as detached coroutines, and their results come back
 * through the same signal.
 */
#include "screens/printer/printer_setting_screen.h"

#include "controls/pda_primary_button.h"
#include "controls/pda_secondary_button.h"
#include "screens/printer/printer_device_card.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/icon.h"
#include "toolkit/segmented_control.h"
#include "toolkit/text_label.h"
#include "toolkit/toggle_switch.h"
#include "util/fire_and_forget.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
TextLabel* heading(const QString& text, const QString& name) {
    auto* label = new TextLabel(text);
    label->setObjectName(name);
    label->setFont(ErpText::font(15, 700));
    return label;
}
} // namespace

// The state is a child of this page and also receives it as its host, so it can ask questions and
// tell whether the page is still shown.
PrinterSettingScreen::PrinterSettingScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new PrinterSettingState(scope, *this, this)) {
    setObjectName(u"printerSettingScreen"_s);
    setTitle(u"打印设置"_s);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"printerSettingBody"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 32);
    column->setSpacing(12);
    // The four build methods fill in the member pointers as well as returning their widget, so
    // skipping one would leave render() with a null pointer.
    column->addWidget(buildStatusCard());
    column->addWidget(buildPaperCard());
    column->addWidget(buildButtons());
    m_devicesHeading = heading(u"附近设备"_s, u"devicesHeading"_s);
    column->addWidget(m_devicesHeading);
    // An empty nested layout holds the place of the device cards between heading and help box;
    // renderDevices() refills it without disturbing the rest of the column.
    m_deviceLayout = new QVBoxLayout;
    m_deviceLayout->setSpacing(8);
    column->addLayout(m_deviceLayout);
    column->addWidget(buildHelpBox());
    column->addStretch(1);
    scroll->setWidget(content);
    setBody(scroll);

    // Connected before loading starts, so no change made by loadSaved() is missed.
    connect(m_state, &PrinterSettingState::changed, this, &PrinterSettingScreen::render);
    // Another screen's print or the printer switching off changes what the card says.
    connect(&m_state->printer(), &BluetoothPrinter::changed, this, &PrinterSettingScreen::render);
    // Shows the defaults at once, as the saved settings arrive only later.
    render();
    fireAndForget(m_state->loadSaved());
}

QWidget* PrinterSettingScreen::buildStatusCard() {
    auto* card = new Card;
    card->setObjectName(u"statusCard"_s);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    // The icon starts without a name and the labels without text; render() supplies them before
    // the constructor ends.
    m_statusIcon = new IconLabel(QString(), 32);
    m_statusIcon->setObjectName(u"statusIcon"_s);
    row->addWidget(m_statusIcon);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    m_statusTitle = new TextLabel;
    m_statusTitle->setObjectName(u"statusTitle"_s);
    m_statusTitle->setFont(ErpText::font(16, 700));
    m_statusTitle->setWordWrap(true);
    text->addWidget(m_statusTitle);
    m_statusText = new TextLabel;
    m_statusText->setObjectName(u"statusText"_s);
    m_statusText->setFont(ErpText::font(12));
    m_statusText->setWordWrap(true);
    setTextColor(m_statusText, ErpThemeContext::erp().textSubtle);
    text->addWidget(m_statusText);
    row->addLayout(text, 1);
    m_disconnect = new ErpButton(u"断开"_s, ErpButton::Variant::text);
    m_disconnect->setObjectName(u"disconnectButton"_s);
    m_disconnect->setAction([this] { fireAndForget(m_state->disconnect()); });
    row->addWidget(m_disconnect);
    card->contentLayout()->addLayout(row);
    return card;
}

QWidget* PrinterSettingScreen::buildPaperCard() {
    auto* card = new Card;
    card->setObjectName(u"paperCard"_s);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(8);
    column->addWidget(heading(u"纸张规格"_s, u"paperHeading"_s));
    m_paper = new SegmentedControl;
    m_paper->setObjectName(u"paperChoice"_s);
    // Each segment pairs the label shown with the name stored. The same names are used by render()
    // to select a segment and by paperSizeFromName() to read the choice back, so all three must
    // agree.
    QList<std::pair<QString, QString>> segments;
    for (PaperSize paper : {PaperSize::mm58, PaperSize::mm80})
        segments.append({paperLabel(paper), paperSizeName(paper)});
    m_paper->setSegments(segments);
    connect(m_paper, &SegmentedControl::valueChosen, this,
            [this](const QString& value) { fireAndForget(m_state->savePaper(paperSizeFromName(value))); });
    column->addWidget(m_paper);
    auto* hint = new TextLabel(u"选错会导致小票内容超出纸宽被截断或只占半边纸"_s);
    hint->setObjectName(u"paperHint"_s);
    hint->setFont(ErpText::font(12));
    hint->setWordWrap(true);
    setTextColor(hint, ErpThemeContext::erp().textSubtle);
    column->addWidget(hint);
    return card;
}

QWidget* PrinterSettingScreen::buildButtons() {
    auto* area = new QWidget;
    auto* row = new QHBoxLayout(area);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The actions given here hold only until the first render(), which replaces them according to
    // the scanning and connection state. A change to what a button does belongs in both places.
    m_scan = new PdaSecondaryButton(
        u"搜索设备"_s, [this] { fireAndForget(m_state->scan()); }, u"bluetooth_searching"_s, true);
    m_scan->setObjectName(u"scanButton"_s);
    m_testPrint = new PdaPrimaryButton(
        u"测试打印"_s, [this] { fireAndForget(m_state->testPrint()); }, u"print"_s);
    m_testPrint->setObjectName(u"testPrintButton"_s);
    row->addWidget(m_scan, 1);
    row->addWidget(m_testPrint, 1);
    return area;
}

QWidget* PrinterSettingScreen::buildHelpBox() {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    auto* card = new Card;
    card->setObjectName(u"helpBox"_s);
    card->setTint(erp.warning, 0.08, 0.35);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(new IconLabel(u"info"_s, 22, erp.warning));
    top->addWidget(heading(u"打不出中文怎么办"_s, u"helpHeading"_s), 1);
    column->addLayout(top);
    auto* text = new TextLabel(
        u"便携小票机大多只支持 GBK 编码。若打印出现乱码或问号，说明这台机器需要 UTF-8 直通，可在下方切换。"_s);
    text->setObjectName(u"helpText"_s);
    text->setFont(ErpText::font(13));
    text->setWordWrap(true);
    column->addWidget(text);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    auto* title = new TextLabel(u"使用 UTF-8 编码中文"_s);
    title->setFont(ErpText::font(14, 600));
    switchRow->addWidget(title, 1);
    m_utf8 = new ToggleSwitch;
    m_utf8->setObjectName(u"utf8Switch"_s);
    m_utf8->setAccessibleName(title->text());
    // The signal also fires when render() moves the switch. By then the state already has that
    // value, so the comparison stops it from being set again and starting another round of changed
    // and render.
    connect(m_utf8, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_state->useUtf8())
            m_state->setUseUtf8(on);
    });
    switchRow->addWidget(m_utf8);
    column->addLayout(switchRow);
    return card;
}

// Copies the whole state into the widgets and may run at any time and any number of times, since
// every value is set outright rather than adjusted.
void PrinterSettingScreen::render() {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    const bool connected = m_state->connected();
    const std::optional<PrinterDevice>& current = m_state->printer().current();
    m_statusIcon->setIconName(connected ? u"bluetooth_connected"_s : u"bluetooth_disabled"_s);
    m_statusIcon->setColor(connected ? erp.success : erp.textMuted);
    // There are three cases: a connected printer shows its name, a connection without a known
    // device shows a general text, and no connection shows that none is there, even if the printer
    // still remembers a device.
    m_statusTitle->setText(connected ? (current ? current->name : u"已连接"_s) : u"未连接打印机"_s);
    const std::optional<QString>& status = m_state->statusText();
    m_statusText->setText(status.value_or(QString()));
    // Without a status the label is hidden, so it takes no line under the title.
    m_statusText->setVisible(status.has_value());
    m_disconnect->setVisible(connected);

    m_paper->setCurrentValue(paperSizeName(m_state->paper()));

    m_scan->setLabel(m_state->scanning() ? u"搜索中…"_s : u"搜索设备"_s);
    // An empty function takes the action away while a scan runs; the next render after the scan
    // puts it back.
    m_scan->setAction(m_state->scanning() ? std::function<void()>() : std::function<void()>([this] {
        fireAndForget(m_state->scan());
    }));
    m_testPrint->setBusy(m_state->printing());
    // The test print has an action only while connected. The state checks the connection again,
    // because it can drop between this render and the tap.
    m_testPrint->setAction(connected ? std::function<void()>([this] { fireAndForget(m_state->testPrint()); })
                                     : std::function<void()>());

    // Set only on a difference, which keeps an ordinary redraw from touching the switch.
    if (m_utf8->isChecked() != m_state->useUtf8())
        m_utf8->setChecked(m_state->useUtf8());
    renderDevices();
}

// Throws away all cards and builds new ones on each render, since a card cannot change its mark
// into a button or back.
void PrinterSettingScreen::renderDevices() {
    // takeAt() hands over the layout item but not its widget, so the two are disposed of
    // separately: the item at once, the card later.
    while (QLayoutItem* item = m_deviceLayout->takeAt(0)) {
        // A card's own button may be what is being handled now.
        if (QWidget* card = item->widget()) {
            // Deletion waits for the event loop, and until then the card is still a child of the
            // page; hiding it keeps it from showing among the new cards.
            card->hide();
            card->deleteLater();
        }
        delete item;
    }
    const QList<PrinterDevice>& devices = m_state->devices();
    m_devicesHeading->setVisible(!devices.isEmpty());
    // The action captures its own copy of the device, because a later scan replaces the list this
    // reference points into.
    for (const PrinterDevice& device : devices)
        m_deviceLayout->addWidget(
            new PrinterDeviceCard(device, m_state->isConnectedDevice(device),
                                  [this, device] { fireAndForget(m_state->connectTo(device)); }));
}
