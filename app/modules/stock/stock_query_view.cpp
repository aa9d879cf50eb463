/*
 * Sets up the stock list page: the controller reads /stock into StockRow values, the delegate
 * paints them, and each change signal passes the loaded rows to the summary. The view holds no
 * rows itself.
 */
#include "modules/stock/stock_query_view.h"

#include "main/app_scope.h"
#include "modules/stock/stock_row_delegate.h"
#include "modules/stock/stock_summary.h"

using namespace Qt::StringLiterals;

namespace {
// What a screen reader says of a row: what it shows.
QString rowText(const StockRow& row) {
    QStringList parts{row.name, row.detailLine(), row.quantityText()};
    // Drops empty parts so the join leaves no doubled gaps.
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

const ModuleListTexts& StockQueryView::pageTexts() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const ModuleListTexts texts{
        .title = u"库存查询"_s,
        .subtitle = u"实时库存"_s,
        .breadcrumbs = {u"首页"_s, u"库存查询"_s},
        .searchHint = u"搜索商品名称 / 编码"_s,
        .emptyTitle = u"暂无库存记录"_s,
        .emptyDescription = u"先通过采购入库或期初建账录入库存"_s,
        .emptyIcon = u"inventory_2"_s,
    };
    return texts;
}

StockQueryView::StockQueryView(const AppScope& scope, QWidget* parent)
    : StockQueryView(
          new Controller(
              scope.api, u"/stock"_s, [](const Json& row, int) { return StockRow::fromJson(row); }, &rowText),
          parent) {}

StockQueryView::StockQueryView(Controller* controller, QWidget* parent)
    : ModuleListScaffold(pageTexts(), controller, new StockRowDelegate(*controller), parent)
    , m_controller(*controller)
    , m_summary(new StockSummary) {
    setObjectName(u"stockQueryView"_s);
    setFiltersArea(m_summary);
    // m_summary is the context object, so Qt drops the connection when the summary is destroyed.
    connect(&m_controller, &ModuleListControllerBase::changed, m_summary,
            [this] { m_summary->setRows(m_controller.items()); });
}
