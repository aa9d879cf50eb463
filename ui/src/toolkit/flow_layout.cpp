/*
 * Places items from left to right and starts a new row when the next one no longer fits. arrange()
 * does the work for both height queries and real placement, so a reported height matches the rows
 * that setGeometry() makes at that width.
 */
#include "toolkit/flow_layout.h"

#include <QWidget>

#include <algorithm>

FlowLayout::FlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent)
    , m_hSpacing(hSpacing)
    , m_vSpacing(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items and deletes them here; the widgets they wrap belong to their parent
// widget.
FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

// Hands the item to the caller, who must delete it. A null result past the end also stops the
// destructor's loop.
QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Asks for the width that puts the items in a single row; wrapping starts only when less is given.
QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : m_items) {
        const QSize hint = item->sizeHint();
        width += hint.width() + (width ? m_hSpacing : 0);
        height = std::max(height, hint.height());
    }
    const QMargins m = contentsMargins();
    return {width + m.left() + m.right(), height + m.top() + m.bottom()};
}

// The largest single item sets the minimum, as the rows can shrink to one item each.
QSize FlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : m_items)
        size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// First splits the items into rows, then walks the rows to place them. With apply false nothing
// moves and only the height counts.
int FlowLayout::arrange(const QRect& rect, bool apply) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    QList<QList<QLayoutItem*>> rows(1);
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const int w = item->sizeHint().width();
        // The x > 0 test lets an item wider than the area stand alone in a row. At width 100 and
        // spacing 8, items of 40, 40 and 40 reach 40 and 88; the third would reach 136 and wraps.
        if (x > 0 && x + m_hSpacing + w > area.width()) {
            rows.append(QList<QLayoutItem*>());
            x = 0;
        }
        x += (x > 0 ? m_hSpacing : 0) + w;
        rows.last().append(item);
    }
    int y = area.top();
    for (const auto& row : rows) {
        if (row.isEmpty())
            continue;
        int rowWidth = 0;
        int rowHeight = 0;
        for (QLayoutItem* item : row) {
            rowWidth += item->sizeHint().width() + (rowWidth ? m_hSpacing : 0);
            rowHeight = std::max(rowHeight, item->sizeHint().height());
        }
        // QRect::right() is the last pixel inside the area, so the edge is one further.
        int cx = (m_rowAlignment & Qt::AlignRight) ? area.right() + 1 - rowWidth : area.left();
        for (QLayoutItem* item : row) {
            const QSize hint = item->sizeHint();
            // An oversized item is cut to the area and kept at its left edge. Items in a row share
            // the height of the tallest.
            if (apply)
                item->setGeometry(QRect(QPoint(std::max(cx, area.left()), y),
                                        QSize(std::min(hint.width(), area.width()), rowHeight)));
            cx += hint.width() + m_hSpacing;
        }
        y += rowHeight + m_vSpacing;
    }
    // Takes back the gap added after the last row: two rows of 20 with spacing 8 leave y at 56,
    // which gives 48 plus margins.
    return y - m_vSpacing - area.top() + m.top() + m.bottom();
}
