/*
 * Shows either a spinner or the two stock cards of one product. The constructor builds the frame
 * and starts the load; StockDetailScreenState signals changed when loading begins and when the
 * answer is in, and render() switches between the two views. The cards are thrown away and rebuilt
 * on each render rather than updated.
 */
#include "screens/stock/stock_detail_screen.h"

#include "screens/stock/stock_detail_cards.h"
#include "toolkit/circular_progress.h"
#include "util/fire_and_forget.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

StockDetailScreen::StockDetailScreen(const AppScope& scope, qint64 productId, const QString& productName,
                                     QWidget* parent)
    : Page(parent)
    , m_state(new StockDetailScreenState(scope, *this, productId, productName, this)) {
    setObjectName(u"stockDetailScreen"_s);
    setTitle(productName);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_spinner = new CircularProgress(40, 4);
    m_spinner->setObjectName(u"loadingIndicator"_s);
    column->addWidget(m_spinner, 1, Qt::AlignCenter);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"stockDetailBody"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* cards = new QWidget;
    auto* cardColumn = new QVBoxLayout(cards);
    cardColumn->setContentsMargins(16, 12, 16, 24);
    cardColumn->setSpacing(12);
    // The cards have a layout of their own inside the column, so cards added later still land
    // above the stretch.
    m_cards = new QVBoxLayout;
    m_cards->setSpacing(12);
    cardColumn->addLayout(m_cards);
    cardColumn->addStretch(1);
    m_scroll->setWidget(cards);
    column->addWidget(m_scroll, 1);
    setBody(content);

    connect(m_state, &StockDetailScreenState::changed, this, &StockDetailScreen::render);
    render();
    fireAndForget(m_state->load());
}

void StockDetailScreen::render() {
    const bool loading = m_state->loading();
    m_spinner->setVisible(loading);
    m_scroll->setVisible(!loading);
    // Deleting a widget also takes it out of its layout, and deleting null on the first pass does
    // nothing. The pointers are cleared because the return below would otherwise leave them
    // dangling until the next render.
    delete m_warehouseCard;
    delete m_batchCard;
    m_warehouseCard = nullptr;
    m_batchCard = nullptr;
    if (loading)
        return;
    const StockDetail& detail = m_state->detail();
    m_warehouseCard = warehouseStockCard(detail.warehouses);
    m_batchCard = stockBatchCard(detail.batches);
    m_cards->addWidget(m_warehouseCard);
    m_cards->addWidget(m_batchCard);
}
