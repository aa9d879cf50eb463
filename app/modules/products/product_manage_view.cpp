/*
 * Joins the list page to the product form. The controller loads rows from /products for the
 * scaffold to show; the button and a tapped row both go to m_state, which runs the form. When it
 * reports a saved product, the controller is refreshed.
 */
#include "modules/products/product_manage_view.h"

#include "main/app_scope.h"
#include "modules/products/product_manage_state.h"
#include "modules/products/product_row_delegate.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "util/fire_and_forget.h"

using namespace Qt::StringLiterals;

namespace {
// What a screen reader says of a row: what it shows.
QString rowText(const ProductRow& row) {
    // Null and empty parts are both removed, since QString() compares equal to an empty string; an
    // enabled product therefore leaves no gap.
    QStringList parts{row.name, row.enabled ? QString() : u"已停用"_s, row.detailLine(), row.priceText(),
                      row.stockText()};
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

const ModuleListTexts& ProductManageView::pageTexts() {
    static const ModuleListTexts texts{
        .title = u"商品管理"_s,
        .subtitle = u"基础资料"_s,
        .breadcrumbs = {u"首页"_s, u"商品管理"_s},
        .searchHint = u"搜索名称 / 条码 / 编码"_s,
        .emptyTitle = u"还没有商品"_s,
        .emptyDescription = u"新建第一个商品后，采购和收银都会用到它"_s,
        .emptyIcon = u"inventory_2"_s,
    };
    return texts;
}

// The controller is created here and passed on because the base class, the delegate and
// m_controller all need the same one.
ProductManageView::ProductManageView(const AppScope& scope, QWidget* parent)
    : ProductManageView(scope,
                        new Controller(
                            scope.api, u"/products"_s,
                            [](const Json& row, int) { return ProductRow::fromJson(row); }, &rowText),
                        parent) {}

// The base takes ownership of the controller; m_controller is only a reference to it.
ProductManageView::ProductManageView(const AppScope& scope, Controller* controller, QWidget* parent)
    : ModuleListScaffold(pageTexts(), controller, new ProductRowDelegate(*controller), parent)
    , m_controller(*controller)
    , m_state(new ProductManageState(scope, *this, this)) {
    setObjectName(u"productManageView"_s);
    m_new = new ErpButton(u"新建商品"_s, ErpButton::Variant::filled);
    m_new->setObjectName(u"newProductButton"_s);
    m_new->setIconName(u"add"_s);
    m_new->setCompact(true);
    appBar()->addTrailingWidget(m_new);
    connect(m_new, &ErpButton::clicked, this, [this] { fireAndForget(m_state->openForm()); });
    connect(this, &ModuleListScaffold::rowTapped, this, [this](int row) {
        // The index is checked before at(), which would throw. openForm takes the row by value, so
        // a reload while the form is open does not alter the product being edited.
        if (row >= 0 && size_t(row) < m_controller.items().size())
            fireAndForget(m_state->openForm(m_controller.items().at(size_t(row))));
    });
    connect(m_state, &ProductManageState::productSaved, this,
            [this] { fireAndForget(m_controller.refresh()); });
}

ProductManageView::~ProductManageView() = default;
