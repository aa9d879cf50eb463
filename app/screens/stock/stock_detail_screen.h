#pragma once

#include "main/app_scope.h"
#include "screens/stock/stock_detail_screen_state.h"
#include "toolkit/page.h"

class CircularProgress;
class QScrollArea;
class QVBoxLayout;

// One product's stock, titled with its name: the warehouse card (book,
// locked, available per warehouse) and the batch card (earliest expiry first).
class StockDetailScreen : public Page {
    Q_OBJECT
public:
    StockDetailScreen(const AppScope& scope, qint64 productId, const QString& productName,
                      QWidget* parent = nullptr);

    StockDetailScreenState& state() const { return *m_state; }
    QWidget* warehouseCard() const { return m_warehouseCard; }
    QWidget* batchCard() const { return m_batchCard; }

private:
    void render();

    StockDetailScreenState* m_state;
    CircularProgress* m_spinner = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_cards = nullptr;
    QWidget* m_warehouseCard = nullptr;
    QWidget* m_batchCard = nullptr;
};
