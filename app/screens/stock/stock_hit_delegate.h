#pragma once

#include "screens/common/card_delegate.h"
#include "screens/stock/stock_query_screen_state.h"

// Draws a stock search hit as a card: the name (and a red "低于安全库存"
// badge), the product's size or pack, then the stock with its unit (red below safety), the
// safety stock, and a chevron. The whole card opens the product's stock.
class StockHitDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit StockHitDelegate(const StockQueryScreenState& state, QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_state.hits().rowCount(); }

private:
    const StockQueryScreenState& m_state;
};
