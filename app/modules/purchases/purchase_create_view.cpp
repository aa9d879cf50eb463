/*
 * Builds the purchase order form once in the constructor and redraws it from
 * PurchaseCreateViewState whenever that emits changed(). Input goes the other way: clicks, typing
 * and submitted row fields call the state, which changes its data and signals back, so the state
 * stays the one place for the order. render() sets the plain widgets and then calls
 * renderResults() and renderLines(), which make new tiles and rows only when the hits or the
 * product ids differ from those shown. The callbacks of tiles and rows carry a list index, so
 * these lists must match the state's after a render.
 */
#include "modules/purchases/purchase_create_view.h"

#include "components/data_display.h"
#include "components/feedback.h"
#include "controls/pda_search_field.h"
#include "modules/common/module_json.h"
#include "modules/purchases/purchase_line_row.h"
#include "screens/receiving/receipt_field_box.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "toolkit/circular_progress.h"
#include "toolkit/list_tile.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"
#include "util/json_num.h"
#include "util/number_format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The height past which the hits scroll in their own area, so that 30 of them don't push the order
// lines far down the form.
constexpr int kResultsMaxHeight = 200;

QScrollArea* plainScrollArea(const QString& objectName) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    return scroll;
}

// In line order, since renderLines() compares the list as a whole: 7, 9 and 9, 7 count as
// different.
QList<qint64> productIds(const QList<PurchaseCreateViewState::Line>& lines) {
    QList<qint64> ids;
    for (const PurchaseCreateViewState::Line& line : lines)
        ids.append(line.productId);
    return ids;
}
} // namespace

PurchaseCreateView::PurchaseCreateView(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new PurchaseCreateViewState(scope, *this, this))
    , m_saveAction(new ErpButton(u"保存"_s, ErpButton::Variant::text)) {
    setObjectName(u"purchaseCreateView"_s);
    setTitle(u"新建采购单"_s);
    m_saveAction->setObjectName(u"saveAction"_s);
    m_saveAction->setCompact(true);
    appBar()->addTrailingWidget(m_saveAction);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_skeleton = new ErpSkeleton(6, 44);
    m_skeleton->setObjectName(u"optionsSkeleton"_s);
    column->addWidget(m_skeleton, 0, Qt::AlignTop);
    column->addWidget(buildForm(), 1);
    setBody(body);
    setBottomBar(buildFooter());

    connect(m_state, &PurchaseCreateViewState::changed, this, &PurchaseCreateView::render);
    // The state starts out loading, so this first pass shows the skeleton and hides the form.
    render();
    // Once the empty form is on screen: the skeleton shows while the options load.
    QTimer::singleShot(0, this, [this] { fireAndForget(m_state->loadOptions()); });
}

QWidget* PurchaseCreateView::buildForm() {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    m_form = plainScrollArea(u"purchaseForm"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(12);

    m_banner = new QFrame;
    m_banner->setObjectName(u"errorBanner"_s);
    // The style takes the object name, so the name has to be set before this line.
    m_banner->setStyleSheet(ErpWidgetStyle::box(m_banner->objectName(), erp.dangerSoft, ErpRadius::control));
    auto* bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    m_bannerText = new TextLabel;
    m_bannerText->setObjectName(u"errorText"_s);
    m_bannerText->setWordWrap(true);
    m_bannerText->setFont(ErpText::font(13, 500));
    setTextColor(m_bannerText, erp.danger);
    bannerRow->addWidget(m_bannerText);
    column->addWidget(m_banner);

    auto* choices = new QHBoxLayout;
    choices->setSpacing(12);
    m_supplier = new ReceiptFieldBox(u"供应商"_s);
    m_supplier->setObjectName(u"supplierField"_s);
    m_supplier->setEditable(true);
    connect(m_supplier, &QAbstractButton::clicked, this,
            [this] { fireAndForget(m_state->chooseSupplier()); });
    // Half the row each, whatever the names: a button keeps its text's
    // width by default, and a long supplier name pushed the warehouse off
    // a handheld's screen.
    m_supplier->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    choices->addWidget(m_supplier, 1);
    m_warehouse = new ReceiptFieldBox(u"入库仓库"_s);
    m_warehouse->setObjectName(u"warehouseField"_s);
    m_warehouse->setEditable(true);
    connect(m_warehouse, &QAbstractButton::clicked, this,
            [this] { fireAndForget(m_state->chooseWarehouse()); });
    m_warehouse->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    choices->addWidget(m_warehouse, 1);
    column->addLayout(choices);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new PdaSearchField(u"扫描条码或搜索商品"_s);
    m_search->setObjectName(u"productSearch"_s);
    // textEdited comes only from the user's editing, not from setText(), so when render() writes
    // the state's text into the box no new search starts.
    connect(m_search->edit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { m_state->setSearchText(text); });
    connect(m_search, &PdaSearchField::cleared, this, [this] { m_state->setSearchText(QString()); });
    connect(m_search, &PdaSearchField::searchRequested, this,
            [this] { fireAndForget(m_state->submitSearch()); });
    searchRow->addWidget(m_search, 1);
    m_searching = new CircularProgress(18, 2);
    m_searching->setObjectName(u"searchSpinner"_s);
    searchRow->addWidget(m_searching);
    column->addLayout(searchRow);

    m_results = plainScrollArea(u"searchResults"_s);
    m_results->setMaximumHeight(kResultsMaxHeight);
    auto* resultContent = new QWidget;
    m_resultLayout = new QVBoxLayout(resultContent);
    m_resultLayout->setContentsMargins(0, 0, 0, 0);
    m_resultLayout->setSpacing(0);
    m_results->setWidget(resultContent);
    column->addWidget(m_results);

    m_noLines = new ErpEmptyState(u"还没有商品"_s, u"playlist_add"_s);
    m_noLines->setObjectName(u"noLines"_s);
    m_noLines->setDescription(u"搜索或扫码把要进的货加进来"_s);
    m_noLines->setCompact(true);
    column->addWidget(m_noLines);
    m_lineLayout = new QVBoxLayout;
    m_lineLayout->setSpacing(0);
    column->addLayout(m_lineLayout);
    // Takes up the spare height below the rows, which go into m_lineLayout above it, so that a
    // short order stays at the top.
    column->addStretch(1);
    m_form->setWidget(content);
    return m_form;
}

QWidget* PurchaseCreateView::buildFooter() {
    auto* footer = new QWidget;
    footer->setObjectName(u"purchaseFooter"_s);
    auto* row = new QHBoxLayout(footer);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* amount = new QVBoxLayout;
    amount->setSpacing(2);
    auto* caption = new TextLabel(u"采购金额"_s);
    caption->setObjectName(u"totalCaption"_s);
    caption->setFont(ErpText::font(12));
    setTextColor(caption, ErpThemeContext::erp().textMuted);
    amount->addWidget(caption);
    m_total = new TextLabel;
    m_total->setObjectName(u"totalAmount"_s);
    ErpText::money(18, 700).applyTo(m_total);
    amount->addWidget(m_total);
    row->addLayout(amount, 1);
    m_save = new ErpButton(u"保存采购单"_s);
    m_save->setObjectName(u"saveButton"_s);
    m_save->setIconName(u"check"_s);
    row->addWidget(m_save, 0, Qt::AlignVCenter);
    return footer;
}

// Runs on every changed() and sets the widgets from the state afresh, so it must be cheap to
// repeat and must not call anything that emits changed() itself, which would bring it back here.
void PurchaseCreateView::render() {
    const PurchaseCreateViewState& state = *m_state;
    const bool loading = state.loadingOptions();
    m_skeleton->setVisible(loading);
    m_form->setVisible(!loading);

    const bool saving = state.saving();
    const auto save = [this] {
        fireAndForget(m_state->save());
    };
    m_saveAction->setLabel(saving ? u"保存中…"_s : u"保存"_s);
    // While saving, the app bar's button gets an empty function; the footer button keeps its
    // action and is set busy instead. A second tap that still gets through ends in save(), which
    // returns when a save is running.
    m_saveAction->setAction(saving ? std::function<void()>() : std::function<void()>(save));
    m_save->setLabel(saving ? u"保存中…"_s : u"保存采购单"_s);
    m_save->setBusy(saving);
    m_save->setAction(save);

    m_banner->setVisible(state.error().has_value());
    m_bannerText->setText(state.error().value_or(QString()));
    m_bannerText->setAccessibleName(m_bannerText->text());

    m_supplier->setValue(state.supplierName());
    m_warehouse->setValue(state.warehouseName());
    // Written only when they differ: setText() moves the cursor to the end, which would disturb
    // typing in the middle of the text whenever something else on the form is redrawn.
    if (m_search->text() != state.searchText())
        m_search->edit()->setText(state.searchText());
    m_searching->setVisible(state.searching());

    m_total->setText(formatMoney(state.total()));
    m_total->setAccessibleName(m_total->text());
    renderResults();
    renderLines();
}

void PurchaseCreateView::renderResults() {
    const std::vector<Json>& results = m_state->results();
    m_results->setVisible(!results.empty());
    // The tiles stay while the hits are the same, so a change of quantity or price leaves the list
    // and its scroll position alone.
    if (results == m_shownResults)
        return;
    m_shownResults = results;
    for (ListTile* tile : std::as_const(m_resultRows)) {
        // The tapped tile is still handling its click.
        tile->hide();
        tile->deleteLater();
    }
    m_resultRows.clear();
    for (int i = 0; i < int(results.size()); ++i) {
        const Json& product = results.at(size_t(i));
        auto* tile = new ListTile(u"inventory_2"_s, jsonText(jsonAt(product, "name")),
                                  u"进价 "_s + formatMoney(numOrZero(jsonAt(product, "cost_price"))));
        tile->setObjectName(u"searchHit"_s);
        // The index points into results() and stays right because a change of the hits builds new
        // tiles; pickResult() checks its range all the same.
        connect(tile, &QAbstractButton::clicked, this, [this, i] { m_state->pickResult(i); });
        m_resultLayout->addWidget(tile);
        m_resultRows.append(tile);
    }
}

void PurchaseCreateView::renderLines() {
    const QList<PurchaseCreateViewState::Line>& lines = m_state->items();
    m_noLines->setVisible(lines.isEmpty());
    QList<qint64> shown;
    for (const PurchaseLineRow* row : std::as_const(m_lineRows))
        shown.append(row->productId());
    // The same products in the same order keep their rows and get only new values: with ids 7 and
    // 9, a new quantity for 7 updates its row in place. Removing 7 leaves 9 alone, the lists
    // differ and the rows are built again, which also gives 9 its new index 0.
    if (shown == productIds(lines)) {
        for (int i = 0; i < lines.size(); ++i)
            m_lineRows.at(i)->setLine(lines.at(i));
        return;
    }
    for (PurchaseLineRow* row : std::as_const(m_lineRows)) {
        // retire() comes before hide(), because hiding a widget takes the focus from it and the
        // row's actions still hold an index of the old list.
        row->retire();
        row->hide();
        // Deleted later, not here: this can run inside the row's own remove or submit action,
        // whose code still has to return.
        row->deleteLater();
    }
    m_lineRows.clear();
    for (int i = 0; i < lines.size(); ++i) {
        PurchaseLineRow::Actions actions;
        actions.quantity = [this, i](const QString& text) {
            m_state->submitQuantity(i, text);
        };
        actions.price = [this, i](const QString& text) {
            m_state->submitPrice(i, text);
        };
        actions.remove = [this, i] {
            m_state->removeLine(i);
        };
        auto* row = new PurchaseLineRow(lines.at(i), std::move(actions), i > 0);
        m_lineLayout->addWidget(row);
        m_lineRows.append(row);
    }
}
