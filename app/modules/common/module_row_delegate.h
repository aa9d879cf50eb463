#pragma once

#include <QStyledItemDelegate>

// The rows of a module's list: flat rows on the page, with a hairline between
// two rows indented 16 from the left, and a tint under the pressed or
// keyboard's current row. A module draws the content inside the padding.
class ModuleRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 16;
    static constexpr int kVerticalPadding = 10;
    static constexpr int kDividerIndent = 16;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const final;

protected:
    // The content of row `row`, which exists, inside `content`.
    virtual void paintRow(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                          int row) const = 0;
    // How tall the content is; every row of a list is as tall.
    virtual int contentHeight() const = 0;
};
