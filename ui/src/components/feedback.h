#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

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
//
// The terminal's placeholder is the same column in its plain look (see
// setPlainLook); the column scrolls in both looks when the area is too short.
class ErpEmptyState : public QWidget {
    Q_OBJECT
public:
    // The fixed look of the warehouse screens instead of the one that follows
    // the height: the glyph alone (no circle), the title on as many lines as it
    // needs in its own font and colour, and fixed spacing. The button keeps the
    // size its owner gave it.
    struct PlainLook {
        int iconSize = 64;
        QColor iconColor;
        QFont titleFont;
        QColor titleColor;
    };

    ErpEmptyState(const QString& title, const QString& iconName, QWidget* parent = nullptr);
    // The look is given here, not set later: the style sheet puts back the font
    // and colours a label had when first polished each time the state moves
    // into another window.
    ErpEmptyState(const QString& title, const QString& iconName, const PlainLook& look,
                  QWidget* parent = nullptr);

    void setTitle(const QString& title);
    // Empty: none.
    void setDescription(const QString& description);
    // The button shows only when both a label and an action are given.
    void setAction(const QString& label, std::function<void()> action);
    void setCompact(bool compact);
    // false: the parent does not limit the height (a scrolling list), and
    // the state lays itself out as if it had all the room it wants.
    void setHeightBounded(bool bounded);

    // Puts `button` in place of the filled "add" button; the state owns it and
    // still decides when it shows, what it reads and what a tap runs.
    void setActionButton(ErpButton* button);
    ErpButton* actionButton() const { return m_button; }
    bool isActionShown() const;
    ElidedLabel* titleLabel() const { return m_title; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class IconCircle;
    ErpEmptyState(const QString& title, const QString& iconName, const std::optional<PlainLook>& look,
                  QWidget* parent);
    void relayout();
    void relayoutPlain();
    int availableHeight() const;

    QString m_actionLabel;
    bool m_compact = false;
    bool m_bounded = true;
    bool m_plain = false;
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
