/*
 * Drives the state of a document list and checks two things: the rows it ends up holding and the
 * query strings the HTTP server recorded. The fixture hands the state a page factory that notes
 * (type, id), so opening can be checked without real document pages. Canned answers come from a
 * scripted server; the last test runs against a development server process instead, signs in, and
 * carries rows from the list into the detail state. Loads, filter changes and page requests return
 * tasks, and the tests await them before they read the result.
 */
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "screens/documents/document_detail_state.h"
#include "screens/documents/documents_screen_state.h"
#include "toolkit/page.h"

#include <QTest>
#include <QUrlQuery>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;
using testsupport::ScriptedAnswer;
using testsupport::ScriptedHttpServer;

namespace {
// The path as the server sees it, with the "/api" that the tests pass as part of the base URL.
constexpr auto kDocumentsPath = "/api/pda/documents";

// The second row has no id, number, amount or status, so loading this page also covers a sparse
// row. Tests that load it expect two rows.
const QByteArray kTwoDocuments = R"({"data":{"items":[
    {"type":"receipt","type_name":"验收单","id":21,"no":"YS-21","amount":1234.5,
     "created_at":"2024-05-01 10:20:00","status":"receiving","status_text":"验收中"},
    {"type":"pick","created_at":"2024-05-02 08:00:00"}],"current_page":1,"last_page":1,"total":2}})";

// The centre's state over the root's real stores; the documents it opens are
// recorded as (type, id) instead of being shown.
struct DocumentsFixture : ScreenScopeFixture {
    // The factory captures the fixture and writes to `opened`, which is constructed after `state`.
    // It must therefore not run while the state is being constructed.
    explicit DocumentsFixture(const QString& baseUrl)
        : ScreenScopeFixture(baseUrl)
        , state(std::make_unique<DocumentsScreenState>(scope, host, [this](const QString& type, qint64 id) {
            // Recorded when the state asks for a factory, whether or not the page is then built;
            // the host counts opened pages separately.
            opened.append({type, id});
            return PageFactory([] { return std::make_unique<Page>(); });
        })) {}
    // Members are destroyed in reverse order, so `opened` would go before `state`. Resetting here
    // ends the state while the list its callback writes to, and the base's scope and host, still
    // exist.
    ~DocumentsFixture() { state.reset(); }

    std::unique_ptr<DocumentsScreenState> state;
    QList<QPair<QString, qint64>> opened;
};

DocumentRow rowOf(const char* json) {
    return DocumentRow::fromJson(Json::parse(json));
}

// The query the list was last asked with, as key=value texts in order.
QStringList lastQuery(const ScriptedHttpServer& server) {
    // Needs at least one recorded request, because last() may not be called on an empty list.
    const QByteArray target = server.requests("GET", kDocumentsPath).last().target;
    const QUrlQuery query(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
    QStringList pairs;
    // Fully decoded, so expected values can be written as plain text rather than percent-encoded.
    // The order of the parameters is kept and is part of what the tests compare.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        pairs << key + u'=' + value;
    return pairs;
}

// Page `page` of `last`, each of `rows` pick orders numbered on from the pages before.
QByteArray pageOf(int page, int last, int rows) {
    Json items = Json::array();
    for (int i = 0; i < rows; ++i) {
        // Ids run on across pages: with 20 rows, page 1 ends at 20, page 2 starts at 21, and the
        // last row of page 3 is (3 - 1) * 20 + 19 + 1 = 60.
        const int id = (page - 1) * rows + i + 1;
        items.push_back(Json{{"type", "pick"}, {"id", id}, {"no", "JH-" + std::to_string(id)}});
    }
    // The total assumes that every page is full: 3 pages of 20 give 60.
    Json data{{"items", items}, {"current_page", page}, {"last_page", last}, {"total", last * rows}};
    return QByteArray::fromStdString(Json{{"data", data}}.dump());
}
} // namespace

// Q_OBJECT in a .cpp file needs the generated .moc included at the end of that same file, or the
// class will not link.
class TestDocumentsScreenState : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void subtitleParts_data();
    void subtitleParts();
    void rowsAreReadWithTheirFallbacks();
    void chipsAndKeywordGoWithTheRequest();
    void pagesAreLoadedWithTheSameFilterUntilTheLast();
    void aFailedLoadSaysWhyAndLoadsAgain();
    void onlyARowWithAnIdOpensItsDocument();
    void everyKindOfTheServiceIsListedAndOpens();
};

void TestDocumentsScreenState::subtitleParts_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("subtitle");
    // The parts that are present are joined with " · ". The amount gets two decimals, 1234.5
    // becoming ¥1234.50, and the time is cut down to its day.
    QTest::newRow("kind, amount and day")
        << QByteArray(R"({"type_name":"验收单","amount":1234.5,"created_at":"2024-05-01 10:20:00"})")
        << u"验收单 · ¥1234.50 · 2024-05-01"_s;
    QTest::newRow("the day alone") << QByteArray(R"({"created_at":"2024-05-01 10:20:00"})")
                                   << u"2024-05-01"_s;
    // Zero must be told apart from a missing amount: 0 is printed as ¥0.00, while the null in the
    // "nothing" row leaves the part out.
    QTest::newRow("a zero amount is an amount")
        << QByteArray(R"({"type_name":"拣货单","amount":0})") << u"拣货单 · ¥0.00"_s;
    QTest::newRow("an amount as text") << QByteArray(R"({"amount":"12.5"})") << u"¥12.50"_s;
    // The day is what stands before the space, so a time written with "T" has nothing to cut at
    // and stays as it came.
    QTest::newRow("a time without a space is kept whole")
        << QByteArray(R"({"created_at":"2024-05-01T10:20:00"})") << u"2024-05-01T10:20:00"_s;
    QTest::newRow("nothing") << QByteArray(R"({"amount":null,"type_name":null})") << QString();
}

void TestDocumentsScreenState::subtitleParts() {
    QFETCH(QByteArray, row);
    QFETCH(QString, subtitle);
    QCOMPARE(DocumentsScreenState::subtitleOf(DocumentRow::fromJson(Json::parse(row.toStdString()))),
             subtitle);
}

void TestDocumentsScreenState::rowsAreReadWithTheirFallbacks() {
    // The id arrives as the text "8" and must still be read as the number 8.
    const DocumentRow full = rowOf(R"({"type":"adjust","id":"8","no":"BS-8","status":"confirmed",
                                       "status_text":"已审核"})");
    QCOMPARE(full.type, u"adjust"_s);
    QCOMPARE(full.id, std::optional<qint64>(8));
    QCOMPARE(full.no, u"BS-8"_s);
    QCOMPARE(full.statusText, u"已审核"_s);
    // An empty object must parse too: the number falls back to "-", the id stays unset, and the
    // remaining texts are empty. QString treats null and empty as equal, so these checks do not
    // tell the two apart.
    const DocumentRow bare = rowOf("{}");
    QCOMPARE(bare.type, QString());
    QVERIFY(!bare.id);
    QCOMPARE(bare.no, u"-"_s);
    QCOMPARE(bare.status, QString());
    QCOMPARE(bare.statusText, QString());
    QCOMPARE(DocumentsScreenState::iconOf(full.type), u"remove_circle_outline"_s);
    // A kind without an icon of its own, and a missing kind, both get the general document icon.
    QCOMPARE(DocumentsScreenState::iconOf(u"invoice"_s), u"description"_s);
    QCOMPARE(DocumentsScreenState::iconOf(QString()), u"description"_s);
}

void TestDocumentsScreenState::chipsAndKeywordGoWithTheRequest() {
    ScriptedHttpServer server;
    server.script("GET", kDocumentsPath, ScriptedAnswer::json(200, kTwoDocuments));
    DocumentsFixture f(server.url(u"/api"_s));
    DocumentsScreenState& state = *f.state;
    // The list counts as loading before the first load is even started.
    QVERIFY(state.documents().loading());

    awaitTask(state.load());
    QCOMPARE(state.documents().rowCount(), 2);
    QCOMPARE(lastQuery(server), QStringList{u"page=1"_s});

    // Typing only redraws; the search action sends the trimmed text.
    state.setKeyword(u"  YS-21 "_s);
    QCOMPARE(server.requestCount("GET", kDocumentsPath), 1);
    awaitTask(state.load());
    QCOMPARE(lastQuery(server), (QStringList{u"keyword=YS-21"_s, u"page=1"_s}));

    // Choosing a chip loads by itself, without a call to load(). The keyword searched before stays
    // in the query, and the page is 1 again.
    awaitTask(state.setType(u"pick"_s));
    QCOMPARE(state.type(), u"pick"_s);
    QCOMPARE(lastQuery(server), (QStringList{u"type=pick"_s, u"keyword=YS-21"_s, u"page=1"_s}));

    // "全部" sends no type at all.
    awaitTask(state.setType(DocumentsScreenState::typeChips().first().second));
    QCOMPARE(lastQuery(server), (QStringList{u"keyword=YS-21"_s, u"page=1"_s}));

    // Clearing loads at once, without the keyword.
    awaitTask(state.setType(u"receipt"_s));
    // Taken after the chip's own load, so the difference of one below belongs to clearKeyword()
    // alone.
    const int before = server.requestCount("GET", kDocumentsPath);
    awaitTask(state.clearKeyword());
    QCOMPARE(state.keyword(), QString());
    QCOMPARE(server.requestCount("GET", kDocumentsPath), before + 1);
    // The type survives the clearing; only the keyword leaves the query.
    QCOMPARE(lastQuery(server), (QStringList{u"type=receipt"_s, u"page=1"_s}));
}

void TestDocumentsScreenState::pagesAreLoadedWithTheSameFilterUntilTheLast() {
    ScriptedHttpServer server;
    // Answers whichever page the request names, so the rows received depend on the state asking
    // for the right one: page=2 brings ids 21 to 40.
    server.setHandler([](const testsupport::RecordedRequest& request) {
        const QUrlQuery query(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)));
        return ScriptedAnswer::json(200, pageOf(query.queryItemValue(u"page"_s).toInt(), 3, 20));
    });
    DocumentsFixture f(server.url(u"/api"_s));
    DocumentsScreenState& state = *f.state;
    awaitTask(state.setType(u"pick"_s));
    QCOMPARE(state.documents().rowCount(), 20);
    QCOMPARE(state.documents().paging().total, qint64(60));

    // The box changed but was not searched: the next pages keep the list's filter.
    state.setKeyword(u"JH"_s);
    awaitTask(state.documents().loadMore());
    awaitTask(state.documents().loadMore());
    QCOMPARE(state.documents().rowCount(), 60);
    QCOMPARE(state.documents().at(59).no, u"JH-60"_s);
    // Had the unsearched "JH" leaked into paging, a keyword would stand between the type and the
    // page here.
    QCOMPARE(lastQuery(server), (QStringList{u"type=pick"_s, u"page=3"_s}));

    // After the last page nothing more is asked.
    awaitTask(state.documents().loadMore());
    // One request from setType() and two from loadMore(), which took the list from 20 rows to 40
    // and then 60. The third loadMore() adds none.
    QCOMPARE(server.requestCount(), 3);
}

void TestDocumentsScreenState::aFailedLoadSaysWhyAndLoadsAgain() {
    ScriptedHttpServer server;
    // The answers are used up in order: the first load is refused, the second succeeds.
    server.script("GET", kDocumentsPath,
                  {ScriptedAnswer::json(403, R"({"message":"无权查看单据"})"),
                   ScriptedAnswer::json(200, kTwoDocuments)});
    DocumentsFixture f(server.url(u"/api"_s));
    awaitTask(f.state->load());
    QVERIFY(!f.state->documents().loading());
    // The text shown is the message from the refusal's body, and loading must have ended as well.
    // The next load has to clear this error.
    QCOMPARE(f.state->documents().error(), std::optional<QString>(u"无权查看单据"_s));

    awaitTask(f.state->load());
    QVERIFY(!f.state->documents().error());
    QCOMPARE(f.state->documents().rowCount(), 2);
}

void TestDocumentsScreenState::onlyARowWithAnIdOpensItsDocument() {
    ScriptedHttpServer server;
    DocumentsFixture f(server.url(u"/api"_s));
    awaitTask(f.state->openDocument(rowOf(R"({"type":"pick","no":"JH-1"})")));
    QCOMPARE(f.host.pagesOpened, 0);
    awaitTask(f.state->openDocument(rowOf(R"({"type":"receipt","id":21})")));
    // Comparing the whole list also proves that the row without an id never reached the factory.
    QCOMPARE(f.opened, (QList<QPair<QString, qint64>>{{u"receipt"_s, 21}}));
    QCOMPARE(f.host.pagesOpened, 1);
    // Only read there: the list is not asked again.
    QCOMPARE(server.requestCount(), 0);
}

void TestDocumentsScreenState::everyKindOfTheServiceIsListedAndOpens() {
    testsupport::DevServerProcess devserver;
    QVERIFY2(devserver.isRunning(), qPrintable(devserver.output()));
    DocumentsFixture f(devserver.baseUrl());
    QVERIFY(testsupport::signInToDevServer(f.api));
    DocumentsScreenState& state = *f.state;
    // Each kind goes through the list first and then its first document through the detail state,
    // so both must agree on number and status.
    for (const QString& type : {u"receipt"_s, u"pick"_s, u"adjust"_s, u"check"_s}) {
        awaitTask(state.setType(type));
        // Checked before the row count, so a failed request reports the service's reason and not
        // merely an empty list.
        QVERIFY2(!state.documents().error(), qPrintable(state.documents().error().value_or(QString())));
        QVERIFY2(state.documents().rowCount() > 0, qPrintable(type));
        for (const DocumentRow& row : state.documents().rows())
            QCOMPARE(row.type, type);
        const DocumentRow first = state.documents().at(0);
        // Must come before the id is dereferenced for the detail state below.
        QVERIFY(first.id);
        QVERIFY(!DocumentsScreenState::subtitleOf(first).isEmpty());

        DocumentDetailState detail(f.api, f.host, first.type, *first.id);
        awaitTask(detail.load());
        QVERIFY2(!detail.error(), qPrintable(detail.error().value_or(QString())));
        QCOMPARE(detail.title(), first.no);
        QCOMPARE(detail.detail()->status, first.status);
        QVERIFY(!detail.detail()->lines.empty());
        QStringList labels;
        for (const auto& [label, value] : DocumentDetailState::headerRows(*detail.detail()))
            labels << label;
        QVERIFY2(labels.contains(u"仓库"_s) && labels.contains(u"创建时间"_s), qPrintable(labels.join(u',')));
    }

    // A document found by its number.
    const DocumentRow wanted = state.documents().at(0);
    // Lifts the type filter, so the number has to single out one document among all kinds.
    awaitTask(state.setType(QString()));
    state.setKeyword(wanted.no);
    awaitTask(state.load());
    QCOMPARE(state.documents().rowCount(), 1);
    QCOMPARE(state.documents().at(0).id, wanted.id);

    // A kind the service does not know: it says why.
    DocumentDetailState unknown(f.api, f.host, u"transfer"_s, 1);
    awaitTask(unknown.load());
    QVERIFY(unknown.error());
    QVERIFY(!unknown.detail());
}

TALLYPORT_TEST(TestDocumentsScreenState)
#include "test_documents_screen_state.moc"
