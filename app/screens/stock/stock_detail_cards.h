#pragma once

#include "api/stock_rows.h"

#include <QColor>
#include <QFrame>

#include <vector>

class QLabel;

// The colour an expiry is said in: grey far off, orange soon, red once expired.
QColor expiryToneColor(ExpiryText::Tone tone);

// "账面 12": a figure in a rounded box of the light shade of its colour.
class StockPill : public QFrame {
    Q_OBJECT
public:
    StockPill(const QString& label, double value, const QColor& color, QWidget* parent = nullptr);

    QLabel* valueLabel() const { return m_value; }

private:
    QLabel* m_value;
};

// One batch: its number, its expiry in its colour, its quantity on the right;
// light red with a red outline once expired.
class StockBatchBox : public QFrame {
    Q_OBJECT
public:
    explicit StockBatchBox(const StockBatch& batch, QWidget* parent = nullptr);

    QLabel* batchLabel() const { return m_batch; }
    QLabel* expiryLabel() const { return m_expiry; }
    QLabel* quantityLabel() const { return m_quantity; }

private:
    QLabel* m_batch;
    QLabel* m_expiry;
    QLabel* m_quantity;
};

// The warehouse card: each warehouse's book, locked and available stock, or
// "各仓库均无库存".
QWidget* warehouseStockCard(const std::vector<WarehouseStock>& warehouses);
// The batch card: the batches in the order given (earliest expiry first), or
// the note that the product has none.
QWidget* stockBatchCard(const std::vector<StockBatch>& batches);
