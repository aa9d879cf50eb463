#pragma once

#include <QAbstractButton>
#include <QColor>

class ElidedLabel;
class IconLabel;
class QHBoxLayout;
class QLabel;

// A tappable row: leading icon, title, subtitle, an optional longer detail and
// a trailing widget or chevron. The whole row is the touch target.
class ListTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit ListTile(const QString& iconName, const QString& title, const QString& subtitle = {},
                      QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    void setSubtitle(const QString& subtitle);
    void setDetail(const QString& detail);
    void setIconColor(const QColor& color);
    void setChevron(bool shown);
    // Placed at the right end, before the chevron.
    void setTrailing(QWidget* widget);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    IconLabel* m_icon;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QLabel* m_detail;
    IconLabel* m_chevron;
    QHBoxLayout* m_row;
    QWidget* m_trailing = nullptr;
    bool m_hovered = false;
};
