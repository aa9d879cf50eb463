#pragma once

#include <QAbstractButton>
#include <QColor>

// One launcher tile of the home screen; the whole tile is the touch target.
// A large tile has the icon top left, a bold title and a grey subtitle on a
// card tinted with its accent; a small one has the icon above a centred title
// on a light grey card.
class HomeTile : public QAbstractButton {
    Q_OBJECT
public:
    enum class Size { large, small };

    HomeTile(Size size, const QString& iconName, const QString& title, const QString& subtitle,
             const QColor& accent, QWidget* parent = nullptr);

    Size tileSize() const { return m_size; }
    QString iconName() const { return m_iconName; }
    QString subtitle() const { return m_subtitle; }
    QColor accent() const { return m_accent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Size m_size;
    QString m_iconName;
    QString m_subtitle;
    QColor m_accent;
};
