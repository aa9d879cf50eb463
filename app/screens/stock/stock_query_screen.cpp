/*
 * Lets the clerk find products by scan or keyword and open one's stock. Input from the search
 * panel goes to StockQueryScreenState, which runs the search and fills the hits model that the
 * list shows. Its changed signal runs render(), which copies the state back into the input widgets
 * and picks the idle hint or the list. Two actions in the page's bar open the expiring batches and
 * the locations.
 */
#include "screens/stock/stock_query_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_scan_field.h"
#include "screens/locations/location_screen.h"
#include "screens/stock/expiring_screen.h"
#include "screens/stock/stock_detail_screen.h"
#include "screens/stock/stock_hit_delegate.h"
#include "tokens/theme.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/line_edit_actions.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kBoxHeight = 48;
constexpr int kSkeletonRows = 4;
constexpr int kSkeletonRowHeight = 96;
} // namespace

// The state opens a hit but does not know the detail screen: it is handed a function that turns a
// product id and name into a page factory. The lambdas copy the scope, the id and the name,
// because they run after the references they were made from may be gone.
StockQueryScreen::StockQueryScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new StockQueryScreenState(
          scope, *this,
          [scope](qint64 productId, const QString& productName) -> PageFactory {
              return [scope, productId, productName] {
                  return std::make_unique<StockDetailScreen>(scope, productId, productName);
              };
          },
          this)) {
    setObjectName(u"stockQueryScreen"_s);
    setTitle(u"库存查询"_s);
    IconButton* expiring = addAction(u"warning_amber"_s, u"临期预警"_s, u"expiringButton"_s);
    // The scope is copied here as well, since a click comes long after the constructor's argument
    // was passed.
    connect(expiring, &QAbstractButton::clicked, this, [this, scope] {
        fireAndForget(openPage([scope] { return std::make_unique<ExpiringScreen>(scope); }));
    });
    IconButton* locations = addAction(u"grid_view"_s, u"库位管理"_s, u"locationsButton"_s);
    connect(locations, &QAbstractButton::clicked, this, [this, scope] {
        fireAndForget(openPage([scope] { return std::make_unique<LocationScreen>(scope); }));
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildSearchPanel(scope));

    m_idle = new PdaEmptyState(u"扫描条码或输入关键字开始查询"_s, u"inventory_2"_s);
    m_idle->setObjectName(u"searchIdle"_s);
    column->addWidget(m_idle, 1);

    // Searches again with what the state already holds; it serves the retry button of the error
    // state.
    const auto research = [this] {
        fireAndForget(m_state->search());
    };
    m_list = new AsyncListView(m_state->hits());
    m_list->setObjectName(u"stockHits"_s);
    m_list->setContentMargins({16, 12, 16, 16});
    m_list->setDelegate(new StockHitDelegate(*m_state));
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    m_list->setEmptyState(new PdaEmptyState(u"没有找到匹配的商品"_s, u"search_off"_s));
    m_list->setErrorState(new PdaEmptyState(QString(), u"wifi_off"_s, u"重试"_s, research));
    // Here too a QPointer guards the state, so a late pull does nothing once it has been deleted.
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<StockQueryScreenState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->search();
        });
    // The row is an index into the same hits model that the list was given, so it can be passed on
    // as it is.
    connect(m_list, &AsyncListView::rowActivated, this,
            [this](int row) { fireAndForget(m_state->openHit(row)); });
    column->addWidget(m_list, 1);
    setBody(content);

    connect(m_state, &StockQueryScreenState::changed, this, &StockQueryScreen::render);
    // No search is started here: the first render only brings the widgets in line with the state.
    // It needs the panel, the idle hint and the list to have been built.
    render();
}

// Creates the input widgets that render() later writes to, so it has to run before the first
// render. The panel is returned without a parent, and the caller's layout takes it over.
QWidget* StockQueryScreen::buildSearchPanel(const AppScope& scope) {
    const ErpTheme& theme = ErpThemeContext::theme();
    auto* panel = new QFrame;
    panel->setObjectName(u"searchPanel"_s);
    panel->setStyleSheet(ErpWidgetStyle::box(panel->objectName(), withAlpha(theme.primary, 0.05), 0));
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 12, 16, 8);
    column->setSpacing(8);

    // A scanned code is passed to search() directly, while the keyword box stores its text in the
    // state first and searches without an argument.
    m_scan = new PdaScanField(
        scope.messenger, [this](const QString& code) { fireAndForget(m_state->search(code)); },
        u"扫码或输入名称/编码查询"_s);
    m_scan->setFeedback(&scope.feedback);
    column->addWidget(m_scan);

    auto* keywordRow = new QHBoxLayout;
    keywordRow->setSpacing(8);
    m_keyword = new QLineEdit;
    m_keyword->setObjectName(u"keywordBox"_s);
    m_keyword->setPlaceholderText(u"产品名称 / 编码 / 条码"_s);
    m_keyword->setAccessibleName(m_keyword->placeholderText());
    m_keyword->setFixedHeight(kBoxHeight);
    addLeadingIcon(m_keyword, u"search"_s, u"搜索"_s);
    // textEdited is sent for the user's typing but not for setText(), so render() can write the
    // box without the text coming back as a new keyword.
    connect(m_keyword, &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state->setKeyword(text); });
    connect(m_keyword, &QLineEdit::returnPressed, this, [this] { fireAndForget(m_state->search()); });
    keywordRow->addWidget(m_keyword, 1);
    m_search = new ErpButton(QString());
    m_search->setObjectName(u"searchButton"_s);
    m_search->setIconName(u"search"_s, 24);
    m_search->setToolTip(u"查询"_s);
    m_search->setAccessibleName(u"查询"_s);
    // As high as the keyword box beside it, and square.
    m_search->setFixedSize(kBoxHeight, kBoxHeight);
    connect(m_search, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->search()); });
    keywordRow->addWidget(m_search);
    column->addLayout(keywordRow);

    m_belowSafety = new QCheckBox(u"只看低于安全库存"_s);
    m_belowSafety->setObjectName(u"belowSafetyBox"_s);
    m_belowSafety->setAccessibleName(m_belowSafety->text());
    // A tap, not the redraw setting the box, searches.
    connect(m_belowSafety, &QAbstractButton::clicked, this,
            [this](bool checked) { fireAndForget(m_state->setBelowSafety(checked)); });
    column->addWidget(m_belowSafety);
    return panel;
}

void StockQueryScreen::render() {
    const StockQueryScreenState& state = *m_state;
    // setText() moves the cursor to the end, so the box is written only when the text differs;
    // otherwise a redraw during an edit in the middle of a word would make the cursor jump.
    if (m_keyword->text() != state.keyword())
        m_keyword->setText(state.keyword());
    m_belowSafety->setChecked(state.belowSafety());
    m_search->setEnabled(!state.loading());
    // Exactly one of the two is visible. Both have the same stretch in the column, so whichever is
    // shown fills the space below the panel.
    m_idle->setVisible(!state.searched());
    m_list->setVisible(state.searched());
}
