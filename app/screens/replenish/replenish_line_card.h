#pragma once

#include "screens/replenish/replenish_screen_state.h"
#include "toolkit/card.h"

#include <functional>

class NumberEdit;

// One line being entered: the product with its bin, its stock, safety stock
// and suggestion, and the requested quantity, typed in place.
class ReplenishLineCard : public Card {
    Q_OBJECT
public:
    // `onQuantityText` gets every change of the quantity field's text.
    ReplenishLineCard(const ReplenishScreenState::Line& line,
                      std::function<void(const QString&)> onQuantityText, std::function<void()> onRemove,
                      QWidget* parent = nullptr);

    NumberEdit& quantityField() const { return *m_quantity; }

private:
    NumberEdit* m_quantity;
};
