#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class ElidedLabel;
class ErpButton;
class QLabel;
class QScrollArea;
class QSpacerItem;
class QVBoxLayout;

// Floating toasts at the bottom of the page `context` stands on; a new one
// replaces the one showing. Without a page (or once it closed) nothing happens.
class ErpToast {
public:
    static void success(const QWidget* context, const QString& message);
    static void warning(const QWidget* context, const QString& message);
    static void error(const QWidget* context, const QString& message);
};

// An empty or error placeholder: icon in a tinted circle, title, description
// and an action button. What it shows depends on the height it is given, so
// that it never gets cut off in a short area.
class ErpEmptyState : public QWidget {
    Q_OBJECT
public:
    ErpEmptyState(const QString& title, const QString& iconName, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Empty: none.
    void setDescription(const QString& description);
    // The button shows only when both a label and an action are given.
    void setAction(const QString& label, std::function<void()> action);
    void setCompact(bool compact);
    // false: the parent does not limit the height (a scrolling list), and
    // the state lays itself out as if it had all the room it wants.
    void setHeightBounded(bool bounded);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class IconCircle;
    void relayout();
    int availableHeight() const;

    QString m_actionLabel;
    std::function<void()> m_action;
    bool m_compact = false;
    bool m_bounded = true;
    QScrollArea* m_scroll;
    QWidget* m_column;
    QVBoxLayout* m_columnLayout;
    IconCircle* m_icon;
    QSpacerItem* m_iconGap;
    ElidedLabel* m_title;
    QSpacerItem* m_descriptionGap;
    QLabel* m_description;
    QSpacerItem* m_actionGap;
    ErpButton* m_button;
};
