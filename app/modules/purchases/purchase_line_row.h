#pragma once

#include "modules/purchases/purchase_create_view_state.h"

#include <QWidget>

#include <functional>

class ElidedLabel;
class IconButton;
class NumberEdit;
class TextLabel;

// One order line of the entry form: the name with the subtotal under it, the
// quantity and unit price fields, and the × that removes it.
class PurchaseLineRow : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void(const QString&)> quantity;
        std::function<void(const QString&)> price;
        std::function<void()> remove;
    };

    // `divided`: a hairline above the row separates it from the one before.
    PurchaseLineRow(const PurchaseCreateViewState::Line& line, Actions actions, bool divided,
                    QWidget* parent = nullptr);

    // Shows the line's values; a field is rewritten only when its value
    // changed, so a redraw keeps what is being typed in the other one.
    void setLine(const PurchaseCreateViewState::Line& line);
    // The row is on its way out: its fields report nothing more (losing the
    // focus as it hides would submit a line that is gone).
    void retire();

    qint64 productId() const { return m_productId; }
    NumberEdit* quantityField() const { return m_quantity; }
    NumberEdit* priceField() const { return m_price; }
    IconButton* removeButton() const { return m_remove; }
    QString subtotalText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void submit(const std::function<void(const QString&)>& action, const NumberEdit* field);

    Actions m_actions;
    qint64 m_productId;
    ElidedLabel* m_name;
    TextLabel* m_subtotal;
    NumberEdit* m_quantity;
    NumberEdit* m_price;
    IconButton* m_remove;
    QString m_shownQuantity;
    QString m_shownPrice;
    bool m_divided;
    bool m_retired = false;
};
