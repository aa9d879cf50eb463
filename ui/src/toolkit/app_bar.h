#pragma once

#include <QWidget>

class ElidedLabel;
class IconButton;
class QHBoxLayout;

// The bar at the top of a page: back button (not on the bottom page), title
// and subtitle on the left, icon actions and other trailing widgets on the right.
class AppBar : public QWidget {
    Q_OBJECT
public:
    explicit AppBar(QWidget* parent = nullptr);

    QString title() const;
    void setTitle(const QString& title);
    QString subtitle() const;
    // Hidden when empty.
    void setSubtitle(const QString& subtitle);
    void setBackVisible(bool visible);
    bool isBackVisible() const;
    // An icon action; its tooltip is its accessible name.
    IconButton* addAction(const QString& iconName, const QString& tooltip, const QString& objectName);
    // Any other widget at the right end (a status badge, a spinner), before the actions.
    void addTrailingWidget(QWidget* widget);
    // A hairline that turns stronger while content is scrolled under the bar.
    void setRaised(bool raised);

    ElidedLabel* titleLabel() const { return m_title; }
    ElidedLabel* subtitleLabel() const { return m_subtitle; }
    IconButton* backButton() const { return m_back; }

Q_SIGNALS:
    void backRequested();

private:
    IconButton* m_back;
    ElidedLabel* m_title;
    ElidedLabel* m_subtitle;
    QHBoxLayout* m_trailing;
    QHBoxLayout* m_actions;
};
