#pragma once

#include <QBoxLayout>
#include <QLayoutItem>
#include <QWidget>

#include <vector>

// Keeps one card per document line in `layout`, in the lines' order. The cards
// are rebuilt only when the lines' ids change, so a redraw (after every scan)
// only refreshes their texts. `make(line)` builds a card with its signals
// connected; `Card::lineId()` tells which line a card shows.
template <typename Card, typename Line, typename Make>
void syncLineCards(std::vector<Card*>& cards, QBoxLayout& layout, const std::vector<Line>& lines, Make make) {
    bool same = lines.size() == cards.size();
    for (std::size_t i = 0; same && i < lines.size(); ++i)
        same = lines[i].id == cards[i]->lineId();
    if (same)
        return;
    // Later, not now: the tap that led here may still be emitting from a card.
    for (Card* card : cards) {
        card->hide();
        card->deleteLater();
    }
    cards.clear();
    for (const Line& line : lines) {
        Card* card = make(line);
        layout.addWidget(card);
        // A widget added to a shown parent is otherwise shown only from the
        // event loop: a frame, or a reader, would see the column empty.
        card->show();
        cards.push_back(card);
    }
}

// Puts `widget` in `layout` in place of whatever it held (deleted later, for
// the same reason as above).
inline void replaceLayoutContent(QLayout& layout, QWidget* widget) {
    while (QLayoutItem* item = layout.takeAt(0)) {
        if (QWidget* old = item->widget()) {
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    layout.addWidget(widget);
}
