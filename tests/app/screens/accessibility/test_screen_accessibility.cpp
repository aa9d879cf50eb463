#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "screen_scope_fixture.h"
#include "test_registry.h"

#include "components/data_display.h"
#include "modules/purchases/purchase_create_view.h"
#include "open_count.h"
#include "screens/damage/adjustment_list_screen.h"
#include "screens/documents/document_detail_screen.h"
#include "screens/home/pda_home_screen.h"
#include "screens/login/stocktake_login.h"
#include "screens/picking/pick_detail_screen.h"
#include "screens/receiving/receipt_detail_screen.h"
#include "screens/replenish/replenish_list_screen.h"
#include "screens/screen_catalogue.h"
#include "screens/stock/stock_detail_screen.h"
#include "screens/stocktake/scan_screen.h"
#include "tokens/theme.h"
#include "toolkit/accessibility_audit.h"
#include "toolkit/animations.h"
#include "toolkit/async_list_view.h"
#include "toolkit/circular_progress.h"
#include "toolkit/modal_sheet.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"

#include <QComboBox>
#include <QListView>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using testsupport::awaitTask;

namespace {
// One erp-devserver for the whole class: the screens are opened, nothing is booked.
std::unique_ptr<testsupport::DevServerProcess>& devserver() {
    static std::unique_ptr<testsupport::DevServerProcess> process;
    return process;
}

// A screen of the terminal pushed over a start page on a handheld-sized
// stack, as the home screen's tiles open them, signed in to erp-devserver.
struct ScreenFixture : ScreenScopeFixture {
    ScreenFixture()
        : ScreenScopeFixture(devserver()->baseUrl()) {
        signedIn = testsupport::signInToDevServer(api);
        // The store the product form needs, as signing in gives it.
        awaitTask(session.loadBootstrap());
        // Nothing waits for upload, and nothing is sent behind the walk.
        engine.reachability().kinds = {u"none"_s};
        auto start = std::make_unique<Page>();
        start->setTitle(u"库房作业"_s);
        navigator.setRoot(std::move(start));
        navigator.resize(360, 640);
        navigator.show();
    }
    ~ScreenFixture() {
        // Pages go before the stores they show.
        navigator.setRoot(std::make_unique<Page>());
        QCoreApplication::processEvents();
    }

    void push(std::unique_ptr<Page> page) { fireAndForget(navigator.push(std::move(page))); }

    // The first row of a list the service gives.
    Json firstRow(const QString& path) {
        const ApiResult<Json> rows = awaitTask(api.get(path));
        const auto list = ErpApiClient::extractList(rows.data());
        return list.empty() ? Json() : list.front();
    }
    qint64 firstId(const QString& path) { return jsonIntOrNull(jsonAt(firstRow(path), "id")).value_or(0); }

    // The first row of the top page's list of that name, tapped, and the page it opens shown.
    bool tapFirstRow(const QString& listName) {
        const int depth = navigator.depth();
        QListView* rows = nullptr;
        const bool listed = QTest::qWaitFor([&] {
            auto* list = navigator.top()->findChild<AsyncListView*>(listName);
            rows = list ? list->listView() : nullptr;
            return rows && rows->isVisible() && rows->model()->rowCount() > 0;
        });
        if (!listed)
            return false;
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          rows->visualRect(rows->model()->index(0, 0)).center());
        return QTest::qWaitFor([&] { return navigator.depth() > depth || navigator.top()->openSheet(); });
    }

    bool signedIn = false;
    Navigator navigator;
};

// Loading is over once no skeleton or progress circle shows. A list's entry
// for its next page keeps its circle until it is scrolled into view.
bool settled(const QWidget& root) {
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        const bool loading = qobject_cast<const ErpSkeleton*>(widget) ||
                             (qobject_cast<const CircularProgress*>(widget) &&
                              widget->parentWidget()->objectName() != u"listMoreEntry"_s);
        if (loading && widget->isVisible())
            return false;
    }
    return true;
}

// A form's drop-downs have their entries, so no request outlives the test.
bool dropDownsLoaded(const QWidget& root) {
    for (const QComboBox* box : root.findChildren<QComboBox*>())
        if (box->isVisible() && box->count() == 0)
            return false;
    return true;
}

struct ScreenCase {
    QString name;
    // Shows the screen in the fixture; false when it could not be reached.
    std::function<bool(ScreenFixture&)> open;
};

// A question of the kit asked by the start page; `ask` starts it.
template <typename T> ScreenCase question(const QString& name, std::function<QCoro::Task<T>(Page&)> ask) {
    return {name, [ask](ScreenFixture& f) {
                fireAndForget(ask(*f.navigator.top()));
                return QTest::qWaitFor([&] { return f.navigator.top()->openSheet() != nullptr; });
            }};
}

QList<ScreenCase> screenCases() {
    QList<ScreenCase> cases;
    cases << ScreenCase{u"登录"_s, [](ScreenFixture& f) {
                            f.navigator.setRoot(std::make_unique<StocktakeLoginScreen>(f.scope));
                            return true;
                        }};
    cases << ScreenCase{u"首页"_s, [](ScreenFixture& f) {
                            awaitTask(f.stores->start());
                            f.navigator.setRoot(std::make_unique<PdaHomeScreen>(f.scope));
                            return true;
                        }};
    for (const ScreenEntry& entry : screenCatalogue()) {
        const QString name = entry.inTaskListMenu ? entry.title + u"（模块）"_s : entry.title;
        cases << ScreenCase{name, [open = entry.open](ScreenFixture& f) {
                                f.push(open(f.scope));
                                return true;
                            }};
    }
    cases << ScreenCase{u"验收单"_s, [](ScreenFixture& f) {
                            const qint64 id = f.firstId(u"/pda/receipts"_s);
                            f.push(std::make_unique<ReceiptDetailScreen>(f.scope, id));
                            return id > 0;
                        }};
    cases << ScreenCase{u"拣货单"_s, [](ScreenFixture& f) {
                            const qint64 id = f.firstId(u"/pda/picks"_s);
                            f.push(std::make_unique<PickDetailScreen>(f.scope, id));
                            return id > 0;
                        }};
    cases << ScreenCase{u"单据详情"_s, [](ScreenFixture& f) {
                            const qint64 id = f.firstId(u"/pda/picks"_s);
                            f.push(std::make_unique<DocumentDetailScreen>(f.scope, u"pick"_s, id));
                            return id > 0;
                        }};
    cases << ScreenCase{
        u"库存详情"_s, [](ScreenFixture& f) {
            const Json hit = f.firstRow(u"/pda/stock/search"_s);
            const qint64 id = jsonIntOrNull(jsonAt(hit, "id")).value_or(0);
            f.push(std::make_unique<StockDetailScreen>(f.scope, id, jsonText(jsonAt(hit, "name"))));
            return id > 0;
        }};
    cases << ScreenCase{u"盘点扫码"_s, [](ScreenFixture& f) {
                            startPendingOpenCount(f.api, f.stores->stocktake());
                            f.push(std::make_unique<ScanScreen>(f.scope));
                            return true;
                        }};
    cases << ScreenCase{u"报损记录"_s, [](ScreenFixture& f) {
                            f.push(std::make_unique<AdjustmentListScreen>(f.scope));
                            return true;
                        }};
    cases << ScreenCase{u"补货记录"_s, [](ScreenFixture& f) {
                            f.push(std::make_unique<ReplenishListScreen>(f.scope));
                            return true;
                        }};
    cases << ScreenCase{u"新建采购单"_s, [](ScreenFixture& f) {
                            f.push(std::make_unique<PurchaseCreateView>(f.scope));
                            return true;
                        }};
    const auto moduleRow = [](const QString& title) {
        return [title](ScreenFixture& f) {
            for (const ScreenEntry& entry : taskListMenuEntries())
                if (entry.title == title)
                    f.push(entry.open(f.scope));
            return QTest::qWaitFor([&] { return settled(f.navigator); }) && f.tapFirstRow(u"moduleList"_s) &&
                   QTest::qWaitFor([&] { return dropDownsLoaded(f.navigator); });
        };
    };
    cases << ScreenCase{u"商品表单"_s, moduleRow(u"商品管理"_s)};
    cases << ScreenCase{u"采购单详情"_s, moduleRow(u"采购管理"_s)};

    cases << question<bool>(u"确认对话框"_s, [](Page& page) {
        return page.confirm({u"确认完成入库？"_s, u"完成后库存将增加。"_s, u"确认"_s});
    });
    cases << question<std::optional<double>>(u"数量对话框"_s, [](Page& page) {
        return page.askQuantity({u"可口可乐"_s, u"实盘数量"_s, u"箱"_s, 3, 10.0});
    });
    cases << question<std::optional<QString>>(u"文字对话框"_s, [](Page& page) {
        TextRequest request;
        request.title = u"驳回原因"_s;
        request.hint = u"请输入驳回原因"_s;
        request.lines = 3;
        return page.askText(request);
    });
    cases << question<std::optional<QDate>>(u"日期对话框"_s, [](Page& page) {
        return page.pickDate({QDate(2026, 12, 17), QDate(2026, 1, 1), QDate(2030, 12, 31), u"生产日期"_s});
    });
    cases << question<std::optional<int>>(u"选择列表"_s, [](Page& page) {
        return page.choose(
            {u"选择仓库"_s,
             {{u"warehouse"_s, u"总仓"_s, u"人民路"_s, {}}, {u"warehouse"_s, u"东仓"_s, {}, {}}},
             {},
             true});
    });
    cases << question<bool>(u"表单对话框"_s, [](Page& page) {
        FormRequest request;
        request.title = u"编辑商品"_s;
        request.icon = u"edit"_s;
        FormField name;
        name.label = u"商品名称"_s;
        name.required = true;
        name.scanTooltip = u"扫码填入"_s;
        name.scanPrompt.title = u"扫描条码"_s;
        FormField price;
        price.label = u"售价"_s;
        price.kind = FormField::Kind::number;
        price.prefix = u"¥"_s;
        FormField unit;
        unit.label = u"单位"_s;
        unit.kind = FormField::Kind::choice;
        unit.loadChoices = []() -> QCoro::Task<QStringList> {
            co_return QStringList{u"箱"_s, u"瓶"_s};
        };
        FormField onSale;
        onSale.label = u"上架"_s;
        onSale.kind = FormField::Kind::toggle;
        onSale.subtitle = u"上架后门店可售"_s;
        request.fields = {name, price, unit, onSale};
        request.save = [](QStringList) -> QCoro::Task<bool> {
            co_return true;
        };
        return page.askForm(request);
    });
    return cases;
}
} // namespace

// Every screen the tour shows, walked as a screen reader or a UI automation
// client walks it: no control without a name, no row without text, no title
// without text.
class TestScreenAccessibility : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyControlAndTitleIsNamed_data();
    void everyControlAndTitleIsNamed();
};

void TestScreenAccessibility::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
    Animations::setEnabled(false);
    devserver() = std::make_unique<testsupport::DevServerProcess>();
    QVERIFY2(devserver()->isRunning(), qPrintable(devserver()->output()));
}

void TestScreenAccessibility::cleanupTestCase() {
    devserver().reset();
}

void TestScreenAccessibility::everyControlAndTitleIsNamed_data() {
    QTest::addColumn<int>("index");
    const QList<ScreenCase> cases = screenCases();
    for (int i = 0; i < cases.size(); ++i)
        QTest::newRow(qPrintable(cases.at(i).name)) << i;
}

void TestScreenAccessibility::everyControlAndTitleIsNamed() {
    QFETCH(int, index);
    ScreenFixture f;
    QVERIFY(f.signedIn);
    QVERIFY(screenCases().at(index).open(f));
    QVERIFY(QTest::qWaitForWindowExposed(&f.navigator));
    QTRY_VERIFY_WITH_TIMEOUT(settled(f.navigator), 15000);

    const AccessibilityAudit audit = auditAccessibility(f.navigator);
    // A screen has an app bar, a title and a back or action button at least:
    // reaching fewer nodes means the interfaces were not made.
    QVERIFY2(audit.walked >= 5, qPrintable(u"only %1 nodes reached"_s.arg(audit.walked)));
    QVERIFY2(audit.offenders.isEmpty(), qPrintable(u"\n"_s + audit.report()));

    // A question still open is answered "no", so that its asker ends before the fixture.
    if (ModalSheet* sheet = f.navigator.top()->openSheet())
        sheet->reject();
    QTRY_VERIFY(!f.navigator.top()->openSheet());
}

TALLYPORT_TEST(TestScreenAccessibility)
#include "test_screen_accessibility.moc"
