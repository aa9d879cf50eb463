/*
 * Runs the printer operations behind the settings screen and keeps the paper width and last
 * connected printer in the preferences. Each operation is a coroutine that sets a status text,
 * waits for the printer or the store, and then checks that this object exists and its page is
 * shown before touching members again. Every visible change ends in changed(), from which the
 * screen redraws. Scanning and printing each go through their own runner, so one does not hold up
 * the other; connecting uses neither.
 */
#include "screens/printer/printer_setting_state.h"

#include "platform/preferences.h"
#include "print/printer_text_encoder.h"
#include "print_preview.h"

using namespace Qt::StringLiterals;

namespace {
const QString kPrinterIdKey = u"pda_printer_id"_s;
const QString kPrinterNameKey = u"pda_printer_name"_s;
const QString kPaperKey = u"pda_printer_paper"_s;
} // namespace

PrinterSettingState::PrinterSettingState(const AppScope& scope, ScreenHost& host, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_printer(scope.printer)
    , m_scanning(*this, host, [this] { Q_EMIT changed(); })
    , m_printing(*this, host, [this] { Q_EMIT changed(); }) {}

// Defined here, where Preferences is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
PrinterSettingState::~PrinterSettingState() = default;

// The pointer is tested first, as the host is reached through the object that may be gone.
bool PrinterSettingState::shown(const QPointer<PrinterSettingState>& self) {
    return self && self->m_host.isShown();
}

// The printer may still hold a current device without being connected, so both are asked before
// the ids are compared.
bool PrinterSettingState::isConnectedDevice(const PrinterDevice& device) const {
    return connected() && m_printer.current() && m_printer.current()->id == device.id;
}

bool PrinterSettingState::useUtf8() const {
    return PrinterTextEncoder::useUtf8;
}

// The switch is a static of the encoder, so it applies to everything that encodes through it and
// outlives this screen.
void PrinterSettingState::setUseUtf8(bool on) {
    PrinterTextEncoder::useUtf8 = on;
    Q_EMIT changed();
}

void PrinterSettingState::setStatus(std::optional<QString> text) {
    m_statusText = std::move(text);
    Q_EMIT changed();
}

// Returns a pointer owned by this object, or null if the object went away during loading. Callers
// must not keep it beyond the object's life.
QCoro::Task<platform::Preferences*> PrinterSettingState::preferences() {
    if (!m_prefs) {
        QPointer<PrinterSettingState> self(this);
        std::unique_ptr<platform::Preferences> loaded =
            co_await platform::Preferences::load(m_scope.messenger);
        if (!self)
            co_return nullptr;
        // Another operation may have opened it meanwhile; keep the first.
        if (!m_prefs)
            m_prefs = std::move(loaded);
    }
    co_return m_prefs.get();
}

QCoro::Task<void> PrinterSettingState::loadSaved() {
    QPointer<PrinterSettingState> self(this);
    platform::Preferences* prefs = co_await preferences();
    if (!prefs || !shown(self))
        co_return;
    // A missing entry is passed on as an empty name, and paperSizeFromName() decides the width for
    // it.
    m_paper = paperSizeFromName(prefs->getString(kPaperKey).value_or(QString()));
    Q_EMIT changed();

    const std::optional<QString> id = prefs->getString(kPrinterIdKey);
    const std::optional<QString> name = prefs->getString(kPrinterNameKey);
    // A connection made by another screen, or during the wait above, is left alone. Both id and
    // name are needed to reconnect.
    if (!id || !name || connected())
        co_return;
    // Signal strength is not saved, so the device is rebuilt without one.
    const PrintOutcome outcome = co_await m_printer.connectTo(PrinterDevice{*id, *name, std::nullopt});
    if (!shown(self))
        co_return;
    // A printer that is off or away is the usual case here: no message for it.
    setStatus(outcome.ok ? std::optional(u"已自动连接 "_s + *name) : std::nullopt);
}

QCoro::Task<void> PrinterSettingState::scan() {
    std::optional<ScreenAction> action = m_scanning.start();
    if (!action)
        co_return;
    QPointer<PrinterSettingState> self(this);
    setStatus(u"正在搜索附近蓝牙设备…"_s);
    QList<PrinterDevice> found = co_await m_printer.scan();
    // The found list is local until this check, so a result that comes too late changes nothing.
    if (!action->shown() || !self)
        co_return;
    // Stored before the action finishes, so a redraw caused by the finish already shows the new
    // devices.
    m_devices = std::move(found);
    action->finish();
    // An empty list has two explanations, and the adapter being off is asked first because
    // searching again would not help then.
    if (!m_devices.isEmpty())
        setStatus(u"找到 "_s + QString::number(m_devices.size()) + u" 台设备"_s);
    else if (m_printer.lastScanFoundAdapterOff())
        setStatus(u"蓝牙未开启，请先在系统设置里打开蓝牙"_s);
    else
        setStatus(u"没有找到设备。请确认打印机已开机且在配对模式"_s);
}

// The device is taken by value: the first status change makes the screen discard the card whose
// action started this, while the coroutine still needs the name and id.
QCoro::Task<void> PrinterSettingState::connectTo(PrinterDevice device) {
    // Not one action at a time: tapping another printer while one connects
    // is allowed, the printer gives the older attempt up.
    QPointer<PrinterSettingState> self(this);
    setStatus(u"正在连接 "_s + device.name + u"…"_s);
    const PrintOutcome outcome = co_await m_printer.connectTo(device);
    if (!shown(self))
        co_return;
    setStatus(outcome.ok ? u"已连接 "_s + device.name : outcome.message.value_or(QString()));
    // Only a successful connection is remembered, so a failed attempt leaves the saved printer as
    // it was.
    if (outcome.ok)
        co_await savePrinter(std::move(device));
}

QCoro::Task<void> PrinterSettingState::savePrinter(PrinterDevice device) {
    QPointer<PrinterSettingState> self(this);
    platform::Preferences* prefs = co_await preferences();
    if (!prefs || !shown(self))
        co_return;
    co_await prefs->setString(kPrinterIdKey, device.id);
    if (!shown(self))
        co_return;
    co_await prefs->setString(kPrinterNameKey, device.name);
}

QCoro::Task<void> PrinterSettingState::disconnect() {
    QPointer<PrinterSettingState> self(this);
    co_await m_printer.disconnect();
    if (shown(self))
        setStatus(u"已断开"_s);
}

QCoro::Task<void> PrinterSettingState::savePaper(PaperSize paper) {
    QPointer<PrinterSettingState> self(this);
    // The choice takes effect before it is stored, so the next test print uses it without waiting
    // for the preferences.
    m_paper = paper;
    Q_EMIT changed();
    platform::Preferences* prefs = co_await preferences();
    if (!prefs || !shown(self))
        co_return;
    co_await prefs->setString(kPaperKey, paperSizeName(paper));
}

// The chosen paper sets the characters per line for the whole receipt. The time is passed in, so
// the caller decides what is printed.
QByteArray PrinterSettingState::testPrintJob(const QDateTime& now) const {
    const std::optional<PrinterDevice>& current = m_printer.current();
    EscPosBuilder receipt(charsPerLine(m_paper));
    receipt.init()
        .align(PrintAlign::center)
        .size(2, 2)
        .bold(true)
        .line(u"打印测试"_s)
        .size()
        .bold(false)
        .align(PrintAlign::left)
        .divider(u"="_s)
        .kv(u"设备"_s, current ? current->name : u"-"_s)
        .kv(u"纸张"_s, paperLabel(m_paper))
        .kv(u"时间"_s, now.toString(u"yyyy-MM-dd HH:mm"_s))
        .divider(u"-"_s)
        .line(u"Abc 123 6901234567890"_s)
        .line(u"中文测试：入库出库盘点"_s)
        .divider(u"="_s)
        .align(PrintAlign::center)
        .line(u"打印正常"_s)
        .feed()
        .cut();
    return receipt.build();
}

QCoro::Task<void> PrinterSettingState::testPrint() {
    if (!connected()) {
        setStatus(u"请先连接打印机"_s);
        co_return;
    }
    // Started before the question is asked, so the print counts as under way while the dialog is
    // open.
    std::optional<ScreenAction> action = m_printing.start();
    if (!action)
        co_return;
    // The clerk sees the page before paper is spent on it.
    const QByteArray job = testPrintJob(QDateTime::currentDateTime());
    ConfirmRequest question;
    question.title = u"打印测试页？"_s;
    question.message = u"纸张："_s + paperLabel(m_paper);
    question.confirmLabel = u"打印"_s;
    // The preview is drawn from the same bytes that are sent below, built once before the
    // question.
    question.preview = PrintPreview::render(job, charsPerLine(m_paper));
    // The answer may come after the page has gone, so agreement alone is not enough to print.
    if (!co_await m_host.confirm(std::move(question)) || !action->shown())
        co_return;
    setStatus(u"正在打印测试页…"_s);
    const PrintOutcome outcome = co_await m_printer.sendBytes(job);
    if (!action->shown())
        co_return;
    action->finish();
    setStatus(outcome.ok ? u"测试页已发送"_s : u"打印失败："_s + outcome.message.value_or(QString()));
}
