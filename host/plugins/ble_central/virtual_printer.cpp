/*
 * Plays the part of two Bluetooth printers inside the program. The models come from a fixed list,
 * and a VirtualPrinterLink copies one and answers open, discovery and writes from it through
 * timers, so callers get their answers from the event loop as with real hardware. Accepted bytes
 * go to the recorder, and close() finishes the job. m_up gates discovery and writes: it turns true
 * only when the connect delay has passed and false on close().
 */
#include "virtual_printer.h"

#include "print_job_recorder.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {
// A radio link takes a moment to come up; long enough for the operator to see
// "connecting", short enough not to slow a demo down.
constexpr int kConnectDelayMs = 150;

// Expands an eight-digit prefix to a full UUID: "0000ff00" becomes
// "0000ff00-0000-1000-8000-00805f9b34fb". write() compares whole strings, so callers must use this
// long form in lower case.
QString baseUuid(const char* shortForm) {
    return QString::fromLatin1(shortForm) + u"-0000-1000-8000-00805f9b34fb"_s;
}

BleService deviceInformation() {
    BleCharacteristic model{baseUuid("00002a24"), true, false, false, false, false};
    BleCharacteristic firmware{baseUuid("00002a26"), true, false, false, false, false};
    return {baseUuid("0000180a"), {model, firmware}};
}

QList<VirtualPrinterModel> buildPrinters() {
    // Label printer: service FF00, notifications on FF01, commands to FF02,
    // which takes writes with and without response.
    BleService labelService{baseUuid("0000ff00"),
                            {{baseUuid("0000ff01"), false, false, false, true, false},
                             {baseUuid("0000ff02"), false, true, true, false, false}}};
    // Receipt printer: service 18F0, status on 2AF0, commands to 2AF1, which
    // acknowledges every write.
    BleService receiptService{baseUuid("000018f0"),
                              {{baseUuid("00002af0"), false, false, false, true, false},
                               {baseUuid("00002af1"), false, true, false, false, false}}};
    return {
        {u"virtual:label-printer"_s,
         u"虚拟标签打印机 TSPL"_s,
         -48,
         {deviceInformation(), labelService},
         u"label"_s,
         u"tspl"_s},
        {u"virtual:receipt-printer"_s,
         u"虚拟小票机"_s,
         -61,
         {deviceInformation(), receiptService},
         u"receipt"_s,
         u"escpos"_s},
    };
}
} // namespace

const QList<VirtualPrinterModel>& virtualPrinters() {
    static const QList<VirtualPrinterModel> printers = buildPrinters();
    return printers;
}

// The pointer refers into the static list, so it stays valid after the call and must not be
// deleted; an unknown id gives null.
const VirtualPrinterModel* findVirtualPrinter(const QString& remoteId) {
    for (const VirtualPrinterModel& model : virtualPrinters())
        if (model.remoteId == remoteId)
            return &model;
    return nullptr;
}

VirtualPrinterLink::VirtualPrinterLink(const VirtualPrinterModel& model, const QString& jobsFolder,
                                       std::chrono::milliseconds jobIdleGap, QObject* parent)
    : BleLink(parent)
    , m_model(model)
    , m_recorder(new PrintJobRecorder(jobsFolder, model.kind, model.extension, jobIdleGap, this)) {}

// The connect timer dies with the link, so an open() still waiting would get no answer without
// this.
VirtualPrinterLink::~VirtualPrinterLink() {
    for (auto& answer : std::exchange(m_onClose, {}))
        answer();
}

void VirtualPrinterLink::open(BleDone done) {
    // The flag is shared by the timer and the close entry, and whichever sets it first gives the
    // only answer. After an early close() the timer finds it true and returns before touching
    // m_up, so a closed link cannot come up 150 ms later.
    auto answered = std::make_shared<bool>(false);
    QTimer::singleShot(kConnectDelayMs, this, [this, done, answered] {
        if (std::exchange(*answered, true))
            return;
        m_up = true;
        done(std::nullopt);
    });
    m_onClose.push_back([done, answered] {
        if (!std::exchange(*answered, true))
            done(BleError{u"disconnected"_s, u"The link was closed while connecting"_s});
    });
}

void VirtualPrinterLink::discoverServices(BleServicesDone done) {
    if (!m_up) {
        QTimer::singleShot(0, this, [done] {
            done(BleError{u"notConnected"_s, u"The device is not connected"_s});
        });
        return;
    }
    // The services are copied into the callback, so the answer does not depend on m_model when it
    // runs.
    QTimer::singleShot(0, this, [done, services = m_model.services] { done(services); });
}

void VirtualPrinterLink::write(const QString& serviceUuid, const QString& characteristicUuid,
                               const QByteArray& value, bool withoutResponse, BleDone done) {
    std::optional<BleError> error;
    const BleCharacteristic* target = nullptr;
    for (const BleService& service : std::as_const(m_model.services))
        if (service.uuid == serviceUuid)
            for (const BleCharacteristic& c : service.characteristics)
                if (c.uuid == characteristicUuid)
                    target = &c;
    // The order of the checks decides which error is reported: a link that is down says
    // notConnected even for an unknown characteristic. As an example, 2AF1 takes writes with
    // response only, so withoutResponse = true ends in writeFailed and nothing is recorded.
    if (!m_up)
        error = BleError{u"notConnected"_s, u"The device is not connected"_s};
    else if (!target)
        error = BleError{
            u"unknownCharacteristic"_s,
            u"The device has no characteristic %1 in service %2"_s.arg(characteristicUuid, serviceUuid)};
    else if (withoutResponse ? !target->writeWithoutResponse : !target->write)
        error = BleError{u"writeFailed"_s, u"Characteristic %1 does not take writes %2"_s.arg(
                                               characteristicUuid,
                                               withoutResponse ? u"without response"_s : u"with response"_s)};
    else
        m_recorder->append(value);
    // The bytes are already with the recorder by now; only the answer waits for the event loop, so
    // `done` never runs inside write().
    QTimer::singleShot(0, this, [done, error] { done(error); });
}

void VirtualPrinterLink::close(std::function<void()> done) {
    m_up = false;
    // Taking the list out first lets an answer call open() again without changing the list being
    // walked. Entries of connects that already succeeded do nothing, as their flag is set.
    for (auto& answer : std::exchange(m_onClose, {}))
        answer();
    // The job is on disk before the caller hears that the link is down.
    m_recorder->finishJob();
    QTimer::singleShot(0, this, std::move(done));
}
