#pragma once

#include "screens/damage/damage_out_screen_state.h"
#include "toolkit/card.h"

#include <functional>

// One line being entered: the product, its spec, its quantity, and the pencil
// and bin that edit and remove it.
class DamageLineCard : public Card {
    Q_OBJECT
public:
    DamageLineCard(const DamageOutScreenState::Line& line, std::function<void()> onEdit,
                   std::function<void()> onRemove, QWidget* parent = nullptr);
};
