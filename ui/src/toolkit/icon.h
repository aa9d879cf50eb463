#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QWidget>

// The Material Icons glyph for an icon name ("refresh"), or an empty text for a
// name the table does not hold, so that an unknown icon draws nothing at all.
QString iconGlyph(QStringView name);
// The icon font at a size in pixels; loads the font file when fontconfig lacks it.
QFont iconFont(int pixelSize);
// A scalable icon drawing the named glyph in `color` (the theme's muted text
// colour when invalid); disabled it is drawn faded.
QIcon erpIcon(const QString& name, const QColor& color = {});

// A glyph drawn at a fixed size, centred in its box.
class IconLabel : public QWidget {
    Q_OBJECT
public:
    explicit IconLabel(const QString& name = {}, int pixelSize = 24, const QColor& color = {},
                       QWidget* parent = nullptr);

    QString iconName() const { return m_name; }
    void setIconName(const QString& name);
    QColor color() const { return m_color; }
    void setColor(const QColor& color);
    int iconSize() const { return m_size; }
    void setIconSize(int pixelSize);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
    int m_size;
    QColor m_color;
};
