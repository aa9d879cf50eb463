/*
 * Drives the stock, product and purchase modules of a signed-in window as a clerk would, taking
 * screenshots on the way and stopping at the first step that does not work. walkListModules first
 * asks the service for two products with barcodes and one stocked product, then runs the three
 * walks in turn. Each walk opens its module from the menu on the task list and has to go back to
 * that list, since the next one looks for the menu button there.
 */
#include "module_walk.h"

#include "main_window.h"
#include "tour_support.h"

#include "api/api_client.h"
#include "util/json_num.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

struct DemoProduct {
    QString name;
    QString barcode;
};

struct DemoData {
    QList<DemoProduct> products;
    // A product the stock list holds.
    QString stocked;
};

// Two products of the demo catalogue with barcodes, and one in stock.
QCoro::Task<DemoData> demoData(QString apiBaseUrl, Credentials credentials) {
    // The address and credentials are taken by value, so the coroutine keeps its own copies while
    // it is suspended.
    ErpApiClient api(apiBaseUrl);
    DemoData data;
    QList<DemoProduct>& products = data.products;
    if (!co_await signIn(api, credentials.account, credentials.password))
        co_return data;
    const QList<QPair<QString, QString>> query{{u"per_page"_s, u"10"_s}};
    const ApiResult<Json> rows = co_await api.get(u"/products"_s, query);
    if (rows.isFailure())
        co_return data;
    for (const Json& row : ErpApiClient::extractList(rows.data())) {
        const DemoProduct product{jsonText(jsonAt(row, "name")), jsonText(jsonAt(row, "barcode"))};
        // Rows without a name or a barcode are passed over, and so is every row after the second
        // match: if only the first, fourth and sixth rows have both, the first and fourth are
        // kept.
        if (!product.name.isEmpty() && !product.barcode.isEmpty() && products.size() < 2)
            products.append(product);
    }
    const QList<QPair<QString, QString>> oneRow{{u"per_page"_s, u"1"_s}};
    const ApiResult<Json> stock = co_await api.get(u"/stock"_s, oneRow);
    // With several rows the last name would win; asking for one per page keeps it to a single
    // candidate. A failed request leaves stocked empty, which the caller checks.
    if (stock.isSuccess())
        for (const Json& row : ErpApiClient::extractList(stock.data()))
            data.stocked = jsonText(jsonAt(row, "product_name"));
    co_return data;
}

// Opens a module from the task list's "更多功能" menu.
bool openFromMenu(QWidget& window, const QString& title, const QString& screen) {
    if (!click(buttonIn(window, u"taskListScreen"_s, u"moreButton"_s), "no 更多功能 button"))
        return false;
    // A closed menu lingers until it is deleted: the one on show is the new one.
    QMenu* menu = nullptr;
    if (!waitUntil([&] {
            for (QMenu* shown : window.findChildren<QMenu*>(u"moreMenu"_s))
                if (shown->isVisible())
                    menu = shown;
            return menu != nullptr;
        }))
        return fail("the 更多功能 menu did not open");
    QAction* entry = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == title)
            entry = action;
    if (!entry)
        return fail("a list module is missing from the 更多功能 menu");
    // trigger() runs the entry without a mouse click, which leaves the popup open, so it is closed
    // by hand.
    entry->trigger();
    menu->close();
    return waitUntil([&] { return visibleChild(window, screen) != nullptr; }) ||
           fail("a list module did not open from the menu");
}

QListView* moduleRows(QWidget& window) {
    return listRows(window, u"moduleList"_s);
}

// Gives 0 while no list is shown, so the waits can call this at any time, even while a page is
// still being built.
int rowCount(QWidget& window) {
    QListView* rows = moduleRows(window);
    return rows ? rows->model()->rowCount() : 0;
}

// Scrolls the module's page to its end, which asks for the next page.
bool scrollToTheEnd(QWidget& window, const QString& screen) {
    QWidget* page = visibleChild(window, screen);
    QListView* rows = moduleRows(window);
    if (!page || !rows)
        return fail("the module shows no rows to scroll");
    // The search starts at the list's parent because a QListView is itself a QAbstractScrollArea
    // and would match at once. It climbs only as far as the module's page, so an area outside the
    // page is never scrolled.
    for (QWidget* up = rows->parentWidget(); up && up != page; up = up->parentWidget())
        if (auto* area = qobject_cast<QAbstractScrollArea*>(up)) {
            area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
            return true;
        }
    return fail("the module's rows are in no scrolling area");
}

// Shared by the stock and product walks: waits for the first page, scrolls for a second and then
// searches. The search text must match at least one row but fewer than the first page holds, or
// the last wait runs out.
bool pageAndSearch(QWidget& window, const QDir& out, const QString& screen, const QString& search,
                   const QString& firstShot, const QString& pagedShot, const QString& searchedShot) {
    if (!waitUntil([&] { return rowCount(window) > 0; }, 30000))
        return fail("the module's first page did not arrive");
    bool ok = shoot(window, out, firstShot);
    // The first page's count is the measure for both later checks. With 20 rows, paging must give
    // 21 or more and the search 1 to 19. Comparing with the paged count instead would let a list
    // that merely fell back to its first page pass as narrowed.
    const int firstPage = rowCount(window);
    if (!scrollToTheEnd(window, screen) || !waitUntil([&] { return rowCount(window) > firstPage; }, 30000))
        return fail("scrolling to the end loaded no next page");
    ok &= shoot(window, out, pagedShot);
    QWidget* page = visibleChild(window, screen);
    auto* edit = page ? visibleChild<QLineEdit>(*page, u"searchEdit"_s) : nullptr;
    if (!edit)
        return fail("the module has no search field");
    scan(edit, search);
    if (!waitUntil([&] { return rowCount(window) > 0 && rowCount(window) < firstPage; }, 30000))
        return fail("searching did not narrow the list");
    ok &= shoot(window, out, searchedShot);
    return ok;
}

bool walkStock(QWidget& window, const QDir& out, const QString& stocked) {
    return openFromMenu(window, u"库存查询"_s, u"stockQueryView"_s) &&
           pageAndSearch(window, out, u"stockQueryView"_s, stocked, u"56-module-stock"_s,
                         u"56a-module-stock-paged"_s, u"56b-module-stock-searched"_s) &&
           back(window, u"stockQueryView"_s);
}

// Sets field `index` of the open form and saves it.
bool fillAndSave(QWidget& window, const QList<QPair<int, QString>>& values) {
    QWidget* form = visibleChild(window, u"formDialog"_s);
    if (!form)
        return fail("no form is open");
    // Fields not listed keep their contents, which lets a caller correct a single field of a form
    // that is still open.
    for (const auto& [index, text] : values)
        if (!typeInto(*form, u"formField%1"_s.arg(index), text))
            return false;
    // True here only means that the button was clicked; whether the form was accepted is for the
    // caller to find out, from a toast or a field's error.
    return click(visibleChild<QAbstractButton>(*form, u"confirmButton"_s), "the form has no 保存 button");
}

// Edits one product, then creates another after a refused attempt. data must hold two products:
// the first is searched for by name, the barcode of the second provokes the refusal.
bool walkProducts(QWidget& window, const QDir& out, const DemoData& data) {
    // The form's fields: 0 name, 1 barcode, 6 retail price.
    constexpr int kName = 0;
    constexpr int kBarcode = 1;
    constexpr int kRetail = 6;
    if (!openFromMenu(window, u"商品管理"_s, u"productManageView"_s) ||
        !pageAndSearch(window, out, u"productManageView"_s, data.products.at(0).name, u"57-module-products"_s,
                       u"57a-module-products-paged"_s, u"57b-module-products-searched"_s))
        return false;
    tapRow(*moduleRows(window), 0);
    if (!waitForSheet(window, u"formDialog"_s, u"编辑商品"_s))
        return fail("a product row opened no form");
    bool ok = shoot(window, out, u"57c-product-edit"_s);
    if (!fillAndSave(window, {{kRetail, u"12.80"_s}}) || !toastSays(window, u"商品已更新"_s))
        return fail("the edited product was not saved");

    // A new product with another product's barcode: the service says why on
    // the field, and the form stays open for the correction.
    if (!click(buttonIn(window, u"productManageView"_s, u"newProductButton"_s), "no 新建商品 button") ||
        !waitForSheet(window, u"formDialog"_s, u"新增商品"_s))
        return fail("新建商品 opened no form");
    if (!fillAndSave(window, {{kName, u"晴川 高山乌龙茶 250g"_s},
                              {kBarcode, data.products.at(1).barcode},
                              {kRetail, u"36.00"_s}}) ||
        !waitUntil([&] {
            auto* error = visibleChild<QLabel>(window, u"fieldError1"_s);
            return error && !error->text().isEmpty();
        }))
        return fail("a barcode already in use was not shown on its field");
    ok &= shoot(window, out, u"57d-product-field-error"_s);
    // Only the barcode is typed again; name and price are still in the open form. The new barcode
    // must not be in use, or the service refuses this one too.
    if (!fillAndSave(window, {{kBarcode, u"6909999000012"_s}}) || !toastSays(window, u"商品已创建"_s))
        return fail("the corrected product was not created");
    ok &= shoot(window, out, u"57e-product-created"_s);
    // back comes before ok, so the walk returns to the task list even when a screenshot failed.
    return back(window, u"productManageView"_s) && ok;
}

// Opens one order and closes it, then makes a new order with two lines. products must hold two
// entries: the first is added by barcode, the second by name.
bool walkPurchases(QWidget& window, const QDir& out, const QList<DemoProduct>& products) {
    if (!openFromMenu(window, u"采购管理"_s, u"purchaseListView"_s) ||
        !waitUntil([&] { return rowCount(window) > 0; }, 30000))
        return fail("the purchase orders did not load");
    bool ok = shoot(window, out, u"58-module-purchases"_s);
    tapRow(*moduleRows(window), 0);
    if (!waitUntil([&] { return visibleChild(window, u"purchaseDetailDialog"_s) != nullptr; }))
        return fail("a purchase order opened no detail");
    ok &= shoot(window, out, u"59-purchase-detail"_s);
    if (!click(buttonIn(window, u"purchaseDetailDialog"_s, u"closeButton"_s), "no 关闭 button") ||
        !waitUntil([&] { return visibleChild(window, u"purchaseDetailDialog"_s) == nullptr; }))
        return fail("the purchase detail did not close");

    // The detail's closing ends a moment after it is hidden; until then the
    // list takes no second tap, as a clerk would see.
    const auto formOpen = [&] {
        return visibleChild(window, u"purchaseCreateView"_s) && visibleChild(window, u"productSearch"_s);
    };
    bool opened = false;
    // Up to three taps, each given 5 seconds to open the form. A tap that came too early is
    // repeated; a missing button ends the walk at once.
    for (int tap = 0; tap < 3 && !opened; ++tap) {
        if (!click(buttonIn(window, u"purchaseListView"_s, u"createPurchaseButton"_s),
                   "no 新建采购单 button"))
            return false;
        opened = waitUntil(formOpen, 5000);
    }
    if (!opened)
        return fail("the new purchase order form did not open");
    QWidget* search = visibleChild(window, u"productSearch"_s);
    auto* edit = visibleChild<QLineEdit>(*search, u"searchEdit"_s);
    if (!edit)
        return fail("the purchase form has no product search");
    // A scanned barcode is added at once; a name lists its matches.
    scan(edit, products.at(0).barcode);
    if (!waitUntil([&] { return visibleChild(window, u"purchaseLine"_s) != nullptr; }))
        return fail("a scanned product was not added to the order");
    scan(edit, products.at(1).name);
    QAbstractButton* hit = nullptr;
    if (!waitUntil([&] { return (hit = visibleChild<QAbstractButton>(window, u"searchHit"_s)) != nullptr; }))
        return fail("searching a product by name found nothing");
    ok &= shoot(window, out, u"60-purchase-search"_s);
    hit->click();
    // One line is already there from the scan, so seeing a line proves nothing here; the wait
    // counts them and needs the second.
    if (!waitUntil([&] { return window.findChildren<QWidget*>(u"purchaseLine"_s).size() >= 2; }))
        return fail("a searched product was not added to the order");
    ok &= shoot(window, out, u"61-purchase-new"_s);
    if (!click(buttonIn(window, u"purchaseCreateView"_s, u"saveButton"_s), "no 保存采购单 button") ||
        !toastSays(window, u"采购单已保存"_s))
        return fail("the purchase order was not saved");
    ok &= shoot(window, out, u"62-purchase-saved"_s);
    return back(window, u"purchaseListView"_s) && ok;
}

} // namespace

bool walkListModules(MainWindow& window, const QDir& out, const Credentials& credentials,
                     const QString& apiBaseUrl) {
    const DemoData data = runTask(demoData(apiBaseUrl, credentials));
    // The walks read products.at(0) and at(1) without checking the size, and the stock walk needs
    // a text to search for, so both are made sure of here.
    if (data.products.size() < 2 || data.stocked.isEmpty())
        return fail("erp-devserver lists no two products with barcodes, or no stock");
    if (!click(homeTile(window, u"库存盘点"_s), "no stocktake tile on the home screen") ||
        !waitUntil([&] { return visibleChild(window, u"taskListScreen"_s) != nullptr; }))
        return fail("the stocktake task list did not open");
    return walkStock(window, out, data.stocked) && walkProducts(window, out, data) &&
           walkPurchases(window, out, data.products) && back(window, u"taskListScreen"_s);
}

} // namespace tour
