/*
 * Lists the screens that can be opened, each with its texts, icon, accent colour and a function
 * that creates its page. build() puts the list together once, screenCatalogue() shares that single
 * copy, and taskListMenuEntries() picks out the entries flagged for the task list menu. No page
 * exists until an entry's function is called with a scope, so holding the catalogue costs little
 * and ties it to no session.
 */
#include "screens/screen_catalogue.h"

#include "modules/products/product_manage_view.h"
#include "modules/purchases/purchase_list_view.h"
#include "modules/stock/stock_query_view.h"
#include "screens/damage/damage_out_screen.h"
#include "screens/documents/documents_screen.h"
#include "screens/locations/location_screen.h"
#include "screens/picking/picking_screen.h"
#include "screens/printer/printer_setting_screen.h"
#include "screens/receiving/receipt_detail_screen.h"
#include "screens/receiving/receiving_screen.h"
#include "screens/replenish/replenish_screen.h"
#include "screens/stock/expiring_screen.h"
#include "screens/stock/stock_query_screen.h"
#include "screens/stocktake/task_list_screen.h"

using namespace Qt::StringLiterals;

namespace {
// The primary shades of the standard Material palette, and the one amber the
// expiry tile uses instead.
constexpr QRgb kGreen = 0xFF4CAF50;
// The top byte is alpha, and FF makes the colour opaque; the rest is red, green and blue, here 33,
// 150 and 243.
constexpr QRgb kBlue = 0xFF2196F3;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kPurple = 0xFF9C27B0;
constexpr QRgb kTeal = 0xFF009688;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kIndigo = 0xFF3F51B5;
constexpr QRgb kBlueGrey = 0xFF607D8B;
constexpr QRgb kBrown = 0xFF795548;
constexpr QRgb kExpiryAmber = 0xFFF57F17;

using Tile = ScreenEntry::Tile;

ScreenEntry entry(Tile tile, const QString& icon, const QString& title, const QString& subtitle, QRgb accent,
                  std::function<std::unique_ptr<Page>(const AppScope&)> open) {
    // The values are matched to ScreenEntry by position, so their order must follow its
    // declaration. fromRgba keeps the alpha byte, which the plain QColor constructor from a QRgb
    // ignores; a colour written without the leading FF would therefore be fully transparent.
    return ScreenEntry{title, subtitle, icon, QColor::fromRgba(accent), tile, false, std::move(open)};
}

// The ERP list modules, reached from the task list only.
ScreenEntry menuEntry(const QString& icon, const QString& title,
                      std::function<std::unique_ptr<Page>(const AppScope&)> open) {
    // Tile::none and the menu flag go together here, while the entries made directly by entry()
    // have a tile and leave the flag unset.
    ScreenEntry made = entry(Tile::none, icon, title, {}, kBlueGrey, std::move(open));
    made.inTaskListMenu = true;
    return made;
}

std::unique_ptr<Page> openReceiving(const AppScope& scope) {
    // Receiving needs a second page whose receipt is known only later, so the screen is given a
    // function from receipt id to page factory. Both lambdas copy the scope, and the inner one
    // also copies the id, because they run after openReceiving has returned and its reference may
    // no longer be valid.
    return std::make_unique<ReceivingScreen>(scope, [scope](qint64 receiptId) {
        return PageFactory(
            [scope, receiptId] { return std::make_unique<ReceiptDetailScreen>(scope, receiptId); });
    });
}

QList<ScreenEntry> build() {
    // Titles are not unique: 库存查询 appears as a large tile that opens StockQueryScreen and as a
    // menu entry that opens StockQueryView, so a lookup by title alone would be ambiguous.
    return {
        entry(Tile::large, u"move_to_inbox"_s, u"库房验收"_s, u"采购/调拨到货入库"_s, kGreen, openReceiving),
        entry(Tile::large, u"local_shipping"_s, u"出库拣货"_s, u"按单扫码拣货"_s, kBlue,
              [](const AppScope& scope) { return std::make_unique<PickingScreen>(scope); }),
        entry(Tile::large, u"fact_check"_s, u"库存盘点"_s, u"盲盘 / 明盘"_s, kOrange,
              [](const AppScope& scope) { return std::make_unique<TaskListScreen>(scope); }),
        entry(Tile::large, u"inventory"_s, u"库存查询"_s, u"多仓分布 / 可出库"_s, kPurple,
              [](const AppScope& scope) { return std::make_unique<StockQueryScreen>(scope); }),
        entry(Tile::small, u"add_shopping_cart"_s, u"补货申请"_s, {}, kTeal,
              [](const AppScope& scope) { return std::make_unique<ReplenishScreen>(scope); }),
        entry(Tile::small, u"report_problem"_s, u"报损出库"_s, {}, kRed,
              [](const AppScope& scope) { return std::make_unique<DamageOutScreen>(scope); }),
        entry(Tile::small, u"grid_view"_s, u"库位管理"_s, {}, kIndigo,
              [](const AppScope& scope) { return std::make_unique<LocationScreen>(scope); }),
        entry(Tile::small, u"description"_s, u"单据中心"_s, {}, kBlueGrey,
              [](const AppScope& scope) { return std::make_unique<DocumentsScreen>(scope); }),
        entry(Tile::small, u"print"_s, u"打印设置"_s, {}, kBrown,
              [](const AppScope& scope) { return std::make_unique<PrinterSettingScreen>(scope); }),
        entry(Tile::small, u"schedule"_s, u"临期预警"_s, {}, kExpiryAmber,
              [](const AppScope& scope) { return std::make_unique<ExpiringScreen>(scope); }),
        menuEntry(u"inventory_2"_s, u"库存查询"_s,
                  [](const AppScope& scope) { return std::make_unique<StockQueryView>(scope); }),
        menuEntry(u"sell"_s, u"商品管理"_s,
                  [](const AppScope& scope) { return std::make_unique<ProductManageView>(scope); }),
        menuEntry(u"shopping_cart"_s, u"采购管理"_s,
                  [](const AppScope& scope) { return std::make_unique<PurchaseListView>(scope); }),
    };
}
} // namespace

const QList<ScreenEntry>& screenCatalogue() {
    // The static is built on the first call and lives until the program ends, so callers may keep
    // the returned reference. The initialisation is thread-safe in C++.
    static const QList<ScreenEntry> catalogue = build();
    return catalogue;
}

QList<ScreenEntry> taskListMenuEntries() {
    // The matching entries are copied in catalogue order, so moving a menuEntry in build() also
    // moves it in this list. Callers own the result and can change it without affecting the
    // catalogue.
    QList<ScreenEntry> entries;
    for (const ScreenEntry& screen : screenCatalogue())
        if (screen.inTaskListMenu)
            entries.append(screen);
    return entries;
}
