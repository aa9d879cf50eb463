#pragma once

#include "screens/common/card_delegate.h"
#include "screens/locations/location_screen_state.h"

// Draws a location as a card: a grid icon, its number in bold, the barcode
// and warehouse under it, and a printer button at the end. A tap on the
// button asks for the label; anywhere else the card opens the editor.
class LocationDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit LocationDelegate(const LocationScreenState& state, QObject* parent = nullptr);

    // Where the printer button of the card in `row` lies.
    QRect printButtonRect(const QRect& row) const;
    // The last tap on a card was on its printer button (asked once per tap):
    // the view reports that tap as an activation of the card as well.
    bool takeButtonTap();

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

Q_SIGNALS:
    void printRequested(int row);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override { return m_state.locations().rowCount(); }

private:
    const LocationScreenState& m_state;
    bool m_buttonTapped = false;
};
