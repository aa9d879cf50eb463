#pragma once

#include <QHash>
#include <QMargins>
#include <QPixmap>
#include <QStyledItemDelegate>

// The card the service lists draw their rows on: a rounded surface with its
// outline (the primary colour on the keyboard's current row) and a 10-point
// gap to the next card. A card kind draws its content inside the padding.
class CardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr QMargins kPadding{14, 12, 14, 12};

    explicit CardDelegate(QObject* parent = nullptr, QMargins padding = kPadding);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const final;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const final;

    // The card within a row's rect (the rest is the gap below it), and the
    // room for its content with `padding` inside the outline.
    static QRect cardRect(const QRect& row);
    static QRect contentRect(const QRect& row, const QMargins& padding);
    QRect contentRect(const QRect& row) const { return contentRect(row, m_padding); }

protected:
    // The content of row `row`, which exists, inside `content`.
    virtual void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                              int row) const = 0;
    // How tall the content is; every card of a list is as tall.
    virtual int contentHeight() const = 0;
    virtual int rowCount() const = 0;

    // The terminal's status chip of `status` (labelled `statusText` when the
    // service words it itself) as an image, made once per status and label, so
    // that every card draws the same pill the pages show.
    const QPixmap& statusChipImage(const QString& status, const QString& statusText = {}) const;

private:
    QMargins m_padding;
    mutable QHash<QString, QPixmap> m_chips;
};
