#pragma once

#include "screens/common/card_delegate.h"
#include "screens/picking/picking_screen_state.h"

// Draws a pick order as a card: its number, the "催单" tag when it has waited
// too long, its status chip, its line count, customer and age. An urgent
// order's card is light red with a red outline. The whole card opens it.
class PickOrderDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit PickOrderDelegate(const PickingScreenState& state, QObject* parent = nullptr);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_state.picks().rowCount(); }

private:
    int firstLineHeight() const;

    const PickingScreenState& m_state;
};
