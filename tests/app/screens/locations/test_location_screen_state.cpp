/*
 * Tests the location screen's state without its widgets: a scripted host records the forms, toasts
 * and confirmations it is asked for and feeds back prepared answers. The tests queue answers in
 * the host, await one call on the state, then compare what the host and the server recorded. Two
 * tests sign in to a development service started once for the class, because they depend on its
 * stored locations; those needing exact requests or failures use a scripted server. Printing goes
 * through a simulated Bluetooth central whose recorded writes are put together again as the label.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "print_preview.h"

#include "api/location.h"
#include "api/warehouse.h"
#include "print/bluetooth_printer.h"
#include "print/print_templates.h"
#include "screens/locations/location_screen_state.h"
#include "state/current_warehouse.h"

#include <QTest>

using namespace Qt::StringLiterals;
using engine::MethodReply;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
constexpr char kLocationsPath[] = "/api/pda/locations";
constexpr char kScanPath[] = "/api/pda/locations/scan";
const QString kStoreWarehouse = u"人民路店门店仓"_s;

// The location screen's state over the root's real stores; the printer waits
// no time between chunks.
struct LocationFixture : ScreenScopeFixture {
    // The scope, the host and the stores come from the base class, which is built first, so the
    // state can be given them here. The page factory is left empty, as these tests open no further
    // page.
    explicit LocationFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<LocationScreenState>(scope, host, PageFactory())) {
        stores->printer().setPause([](std::chrono::milliseconds) -> QCoro::Task<void> { co_return; });
    }
    ~LocationFixture() { state.reset(); }

    // The shop warehouse of store 1 on the development service.
    void chooseWarehouse() {
        QVERIFY(awaitTask(stores->currentWarehouse().choose(Warehouse{2, kStoreWarehouse, {}})));
    }
    void connectPrinter() {
        // Plays a printer with one service holding one writable characteristic. Discovery is the
        // one call that needs a structured reply; the others are answered with plain success,
        // which is enough for connecting and writing.
        engine.bleCentral().answer = [](const QString& method, const QVariant&) {
            if (method == u"discoverServices"_s) {
                const QVariantMap writable{{u"uuid"_s, u"0000ff02-0000-1000-8000-00805f9b34fb"_s},
                                           {u"read"_s, false},
                                           {u"write"_s, true},
                                           {u"writeWithoutResponse"_s, true},
                                           {u"notify"_s, false},
                                           {u"indicate"_s, false}};
                return MethodReply::success(
                    QVariantList{QVariantMap{{u"uuid"_s, u"0000ff00-0000-1000-8000-00805f9b34fb"_s},
                                             {u"characteristics"_s, QVariantList{writable}}}});
            }
            return MethodReply::success(true);
        };
        QVERIFY(awaitTask(stores->printer().connectTo(PrinterDevice{u"AA:01"_s, u"标签打印机"_s, -50})).ok);
        // Forgets the calls made while connecting, so that printed() starts from nothing and
        // returns just what a test sent afterwards.
        engine.bleCentral().calls.clear();
    }
    // Everything written to the printer, in order.
    QByteArray printed() {
        // A label may go out in several chunks. Joining the write values in call order, such as
        // "AB" and "CD" to "ABCD", makes the result comparable with the whole template whatever
        // the chunk size.
        QByteArray bytes;
        for (const testsupport::RecordedCall& call : engine.bleCentral().calls)
            if (call.method == u"write"_s)
                bytes += call.arguments.toMap().value(u"value"_s).toByteArray();
        return bytes;
    }
    // Returns what the form was opened with, not what was answered to it. The index must belong to
    // a form already recorded, so callers check the number of forms first.
    QStringList formFields(int form) const {
        QStringList texts;
        for (const FormField& field : host.forms.at(form).fields)
            texts.append(field.initialText);
        return texts;
    }
    QStringList locationCodes() const {
        QStringList codes;
        for (int row = 0; row < state->locations().rowCount(); ++row)
            codes.append(state->locations().at(row).code);
        return codes;
    }

    std::unique_ptr<LocationScreenState> state;
};

// A service that lists no locations, binds no barcode and takes every save.
void scriptEmptyService(ScriptedHttpServer& server) {
    server.script("GET", kLocationsPath, ScriptedAnswer::json(200, R"({"data":{"items":[],"total":0}})"));
    server.script("GET", kScanPath, ScriptedAnswer::json(404, R"({"message":"未绑定"})"));
    server.script("POST", kLocationsPath,
                  ScriptedAnswer::json(201, R"({"data":{"id":77,"warehouse_id":2,"code":"X"}})"));
}

// The same number, barcode and name as the location the development service has under
// CK101-A-01-01, with the id 41 that the expected body of an edit repeats.
Location storedLocation() {
    Location location;
    location.id = 41;
    location.warehouseId = 2;
    location.warehouseName = u"人民路店门店仓"_s;
    location.code = u"A-01-01"_s;
    location.barcode = u"CK101-A-01-01"_s;
    location.name = u"饮料区"_s;
    return location;
}
} // namespace

class TestLocationScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void aScanOpensTheEditorOnWhatTheCodeIsBoundTo_data();
    void aScanOpensTheEditorOnWhatTheCodeIsBoundTo();
    void aRefusedSaveKeepsTheEditorOpenWithTheMessage();
    void theSaveBodyHasTheKeysInOrder_data();
    void theSaveBodyHasTheKeysInOrder();
    void aBlankNumberIsRefusedWithoutAsking();
    void withoutAWarehouseNoEditorOpens();
    void aFailedLoadShowsAnEmptyList();
    void printingWithoutAPrinterAsksNothing();
    void theLabelIsSentOnlyOnceConfirmed_data();
    void theLabelIsSentOnlyOnceConfirmed();
    void subtitleLeavesOutEmptyParts_data();
    void subtitleLeavesOutEmptyParts();

private:
    // Started once and shared by the two tests that sign in to it, so both work on the same stored
    // data. A location saved by one must not clash with what the other expects.
    std::unique_ptr<testsupport::DevServerProcess> m_devserver;
};

void TestLocationScreenState::initTestCase() {
    m_devserver = std::make_unique<testsupport::DevServerProcess>();
    // When this check fails in initTestCase, Qt Test runs none of the test functions, and the
    // process output is reported as the reason.
    QVERIFY2(m_devserver->isRunning(), qPrintable(m_devserver->output()));
}

void TestLocationScreenState::aScanOpensTheEditorOnWhatTheCodeIsBoundTo_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("fields");
    // An unbound code fills both the number and the barcode.
    QTest::newRow("unbound") << u"NEW-SHELF-1"_s << u"未绑定：NEW-SHELF-1，可直接新建库位"_s << u"新建库位"_s
                             << QStringList{u"NEW-SHELF-1"_s, u"NEW-SHELF-1"_s, QString()};
    // A bound code opens the stored location for editing, so the number field shows A-01-01 and
    // not the scanned code.
    QTest::newRow("bound") << u"CK101-A-01-01"_s << u"库位 A-01-01（人民路店门店仓）"_s << u"编辑库位"_s
                           << QStringList{u"A-01-01"_s, u"CK101-A-01-01"_s, u"饮料区"_s};
}

void TestLocationScreenState::aScanOpensTheEditorOnWhatTheCodeIsBoundTo() {
    QFETCH(QString, code);
    QFETCH(QString, status);
    QFETCH(QString, title);
    QFETCH(QStringList, fields);
    LocationFixture f(m_devserver->baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.chooseWarehouse();

    // No form answer is queued, so the editor is opened and recorded but nothing is saved, and the
    // shared service keeps its data for the next row.
    awaitTask(f.state->onScan(code));
    QCOMPARE(f.state->statusText(), status);
    QCOMPARE(f.host.forms.size(), 1);
    QCOMPARE(f.host.forms.first().title, title);
    QCOMPARE(f.formFields(0), fields);
}

// The service refuses a number the warehouse already has; the editor stays
// open with its message, and the corrected number is saved from it.
void TestLocationScreenState::aRefusedSaveKeepsTheEditorOpenWithTheMessage() {
    LocationFixture f(m_devserver->baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    f.chooseWarehouse();
    // Two answers for one editor: the first uses a number the warehouse already has, the second
    // corrects it and adds a name. The barcode stays the same, so the number alone decides between
    // refusal and success.
    f.host.formAnswers = {QStringList{u"A-01-01"_s, u"KW-NEW-1"_s, QString()},
                          QStringList{u"D-07-01"_s, u"KW-NEW-1"_s, u"退货暂存"_s}};

    awaitTask(f.state->editLocation());
    // A single form with both answers used up shows that the refusal did not close the editor and
    // open another. The two toasts then come in that order, first the refusal and then the
    // success.
    QCOMPARE(f.host.forms.size(), 1);
    QVERIFY(f.host.formAnswers.isEmpty());
    QCOMPARE(f.host.toasts.size(), 2);
    QCOMPARE(f.host.toasts.at(0).second, u"库位编号 A-01-01 在该仓库已存在"_s);
    QCOMPARE(f.host.lastToast(), u"库位已保存"_s);
    // The list was loaded again and holds the new location.
    QVERIFY2(f.locationCodes().contains(u"D-07-01"_s), qPrintable(f.locationCodes().join(u',')));
}

void TestLocationScreenState::theSaveBodyHasTheKeysInOrder_data() {
    QTest::addColumn<bool>("editing");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<QByteArray>("body");
    // The outer spaces are cut off: " B-02-03 " becomes B-02-03 and " 冷柜 " becomes 冷柜. The barcode
    // of three spaces ends up empty and is therefore replaced by the cut number.
    QTest::newRow("new, blank barcode takes the number")
        << false << QStringList{u" B-02-03 "_s, u"   "_s, u" 冷柜 "_s}
        << QByteArray(R"({"warehouse_id":2,"code":"B-02-03","barcode":"B-02-03","name":"冷柜"})");
    // An edit puts the stored id in front, and an empty name is sent as "" instead of being left
    // out. The barcode was typed, so it is kept as KW-1 and does not take the number.
    QTest::newRow("edited, id first")
        << true << QStringList{u"A-01-01"_s, u"KW-1"_s, QString()}
        << QByteArray(R"({"id":41,"warehouse_id":2,"code":"A-01-01","barcode":"KW-1","name":""})");
}

void TestLocationScreenState::theSaveBodyHasTheKeysInOrder() {
    QFETCH(bool, editing);
    QFETCH(QStringList, typed);
    QFETCH(QByteArray, body);
    ScriptedHttpServer server;
    scriptEmptyService(server);
    LocationFixture f(server.url(u"/api"_s));
    f.chooseWarehouse();
    f.host.formAnswers = {typed};

    // The optional location decides between the two modes: with one the save is an edit and
    // carries its id, without one it creates a new location.
    awaitTask(f.state->editLocation(QString(), editing ? std::optional(storedLocation()) : std::nullopt));
    const auto posts = server.requests("POST", kLocationsPath);
    QCOMPARE(posts.size(), 1);
    // The comparison is on the raw bytes, so a changed key order or added whitespace fails here
    // even though the JSON would mean the same.
    QCOMPARE(posts.first().body, body);
    QCOMPARE(f.host.lastToast(), u"库位已保存"_s);
    // The fixture does not load the list by itself, so this single request is the reload after the
    // save.
    QCOMPARE(server.requestCount("GET", kLocationsPath), 1);
}

// A number of spaces alone is said in the open editor and nothing is sent; the
// clerk fills it in and saves from the same editor.
void TestLocationScreenState::aBlankNumberIsRefusedWithoutAsking() {
    ScriptedHttpServer server;
    scriptEmptyService(server);
    LocationFixture f(server.url(u"/api"_s));
    f.chooseWarehouse();
    // The barcode is filled in here, yet it does not stand in for the blank number; the
    // replacement works from number to barcode and not the other way.
    f.host.formAnswers = {QStringList{u"   "_s, u"KW-2"_s, QString()}};

    awaitTask(f.state->editLocation(u"KW-2"_s));
    QCOMPARE(f.host.lastToast(), u"库位编号不能为空"_s);
    QCOMPARE(server.requestCount("POST", kLocationsPath), 0);
    // Without a save there is no reload either, so the list address has not been asked at all.
    QCOMPARE(server.requestCount("GET", kLocationsPath), 0);

    // The second round starts with a blank number again, followed by a good one. Just one POST in
    // total shows that the blank answer stayed local and the good one was sent from there.
    f.host.formAnswers = {QStringList{u" "_s, u"KW-2"_s, QString()},
                          QStringList{u"C-01-01"_s, u"KW-2"_s, QString()}};
    awaitTask(f.state->editLocation(u"KW-2"_s));
    QCOMPARE(server.requestCount("POST", kLocationsPath), 1);
    QCOMPARE(f.host.lastToast(), u"库位已保存"_s);
}

void TestLocationScreenState::withoutAWarehouseNoEditorOpens() {
    ScriptedHttpServer server;
    scriptEmptyService(server);
    LocationFixture f(server.url(u"/api"_s));
    QVERIFY(!f.stores->currentWarehouse().current());

    // The three ways to the editor are a new location, a scanned code and a stored location. Each
    // must stop at the missing warehouse and leave one toast, even the last, whose location has a
    // warehouse id of its own.
    awaitTask(f.state->editLocation());
    awaitTask(f.state->onScan(u"SHELF-9"_s));
    awaitTask(f.state->editLocation(QString(), storedLocation()));
    QVERIFY(f.host.forms.isEmpty());
    QCOMPARE(f.host.toasts.size(), 3);
    for (const auto& toast : std::as_const(f.host.toasts))
        QCOMPARE(toast.second, u"请先选择仓库"_s);
}

void TestLocationScreenState::aFailedLoadShowsAnEmptyList() {
    ScriptedHttpServer server;
    server.script("GET", kLocationsPath, ScriptedAnswer::json(500, R"({"message":"boom"})"));
    LocationFixture f(server.url(u"/api"_s));
    f.chooseWarehouse();

    awaitTask(f.state->load());
    QVERIFY(!f.state->locations().loading());
    // The 500 reply is not passed on as an error: the list just stops loading with no rows, and
    // the service's message reaches neither the model nor a toast.
    QVERIFY(!f.state->locations().error());
    QCOMPARE(f.state->locations().rowCount(), 0);
    QVERIFY(f.host.toasts.isEmpty());
    // The chosen warehouse travels in the query of the request, so the target is searched for it
    // and not the body.
    QVERIFY(server.requests("GET", kLocationsPath).first().target.contains("warehouse_id=2"));
}

void TestLocationScreenState::printingWithoutAPrinterAsksNothing() {
    ScriptedHttpServer server;
    LocationFixture f(server.url(u"/api"_s));

    // No warehouse is chosen in the printing tests; the label takes its warehouse name from the
    // location it is given.
    awaitTask(f.state->printLabel(storedLocation()));
    QCOMPARE(f.host.lastToast(), u"打印机未连接，请先在「打印设置」里连接"_s);
    QVERIFY(f.host.confirms.isEmpty());
}

void TestLocationScreenState::theLabelIsSentOnlyOnceConfirmed_data() {
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestLocationScreenState::theLabelIsSentOnlyOnceConfirmed() {
    QFETCH(bool, confirmed);
    ScriptedHttpServer server;
    LocationFixture f(server.url(u"/api"_s));
    f.connectPrinter();
    // The queued answer stands for the clerk's choice in the dialog: true presses print, false
    // cancels.
    f.host.confirmAnswers = {confirmed};

    awaitTask(f.state->printLabel(storedLocation()));
    QCOMPARE(f.host.confirms.size(), 1);
    QCOMPARE(f.host.confirms.first().title, u"打印库位标签？"_s);
    QCOMPARE(f.host.confirms.first().message, u"库位：A-01-01\n仓库：人民路店门店仓"_s);
    QCOMPARE(f.host.confirms.first().confirmLabel, u"打印"_s);
    // The question shows the label it is about to print.
    const QImage preview = f.host.confirms.first().preview;
    // Checked before the comparison, because two null images are equal and a preview that failed
    // to render on both sides would pass.
    QVERIFY(!preview.isNull());
    QCOMPARE(preview, PrintPreview::render(PrintTemplates::locationLabel(u"A-01-01"_s, kStoreWarehouse)));
    // Cancelling must leave no trace: no byte to the printer and no toast. The return keeps the
    // checks for a sent label away from this row.
    if (!confirmed) {
        QVERIFY(f.printed().isEmpty());
        QVERIFY(f.host.toasts.isEmpty());
        return;
    }
    // The bytes sent are the same template the preview was rendered from, so what the clerk
    // confirmed is what gets printed.
    QCOMPARE(f.printed(), PrintTemplates::locationLabel(u"A-01-01"_s, kStoreWarehouse));
    QCOMPARE(f.host.lastToast(), u"标签已发送到打印机"_s);
}

void TestLocationScreenState::subtitleLeavesOutEmptyParts_data() {
    QTest::addColumn<QString>("barcode");
    QTest::addColumn<QString>("warehouse");
    QTest::addColumn<QString>("subtitle");
    // The separator belongs between two parts that are both there. With KW-1 and no warehouse the
    // result is "条码 KW-1" with no trailing dot, and with neither part it is empty.
    QTest::newRow("both") << u"KW-1"_s << u"总仓"_s << u"条码 KW-1 · 总仓"_s;
    QTest::newRow("barcode only") << u"KW-1"_s << QString() << u"条码 KW-1"_s;
    QTest::newRow("warehouse only") << QString() << u"总仓"_s << u"总仓"_s;
    QTest::newRow("neither") << QString() << QString() << QString();
}

void TestLocationScreenState::subtitleLeavesOutEmptyParts() {
    QFETCH(QString, barcode);
    QFETCH(QString, warehouse);
    QFETCH(QString, subtitle);
    Location location;
    location.barcode = barcode;
    location.warehouseName = warehouse;
    // subtitleOf is static and works on the location alone, so this test needs no fixture, server
    // or warehouse.
    QCOMPARE(LocationScreenState::subtitleOf(location), subtitle);
}

TALLYPORT_TEST(TestLocationScreenState)
#include "test_location_screen_state.moc"
