/*
 * Runs a push button whose label, icon, enabled state and progress ring all follow from a few
 * stored values. Setters store the new value first and then call the refresh helpers, which derive
 * what is shown from the variant, icon name, busy flag and action. The ring is a child widget
 * created on the first busy state and kept afterwards, hidden when idle. It is placed by hand, so
 * size and label changes must place it again.
 */
#include "toolkit/button.h"

#include "tokens/theme.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon.h"

#include <QEvent>
#include <QPixmap>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {
const char* variantName(ErpButton::Variant variant) {
    switch (variant) {
    case ErpButton::Variant::filled:
        return "filled";
    case ErpButton::Variant::outlined:
        return "outlined";
    case ErpButton::Variant::text:
        return "text";
    }
    return "filled";
}
// Follows the tooltip of a button without a label into its accessible name.
class TooltipNamesButton : public QObject {
public:
    // Parented to the button, so it lives exactly as long as the button it watches.
    explicit TooltipNamesButton(ErpButton* button)
        : QObject(button)
        , m_button(button) {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_button && event->type() == QEvent::ToolTipChange && m_button->label().isEmpty())
            m_button->setAccessibleName(m_button->toolTip());
        // False lets the button handle the event as well.
        return false;
    }

private:
    ErpButton* m_button;
};
} // namespace

ErpButton::ErpButton(const QString& text, Variant variant, QWidget* parent)
    : QPushButton(text, parent)
    , m_variant(variant)
    , m_label(text) {
    setProperty("variant", QString::fromLatin1(variantName(variant)));
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setAccessibleName(text);
    // An icon-only button (no label) is named by its tooltip, as an IconButton is.
    new TooltipNamesButton(this);
    // Connected to clicked() beside any listeners of the owner; without an action, or while busy,
    // this part does nothing.
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_action || m_busy)
            return;
        // A copy: the action may well give the button its next one.
        const auto action = m_action;
        action();
    });
}

// While the ring stands in for the label, only m_label changes, and setBusy(false) puts the new
// text on the button. The ring is placed again because iconRect() depends on the label's width.
void ErpButton::setLabel(const QString& text) {
    m_label = text;
    setAccessibleName(text.isEmpty() ? toolTip() : text);
    if (!(m_busy && m_iconName.isEmpty()))
        setText(text);
    placeSpinner();
}

void ErpButton::setIconName(const QString& name, int pixelSize) {
    m_iconName = name;
    m_iconPixels = pixelSize;
    setIconSize({pixelSize, pixelSize});
    refreshIcon();
}

void ErpButton::setFillColor(const QColor& color) {
    m_fill = color;
    setStyleSheet(color.isValid() ? ErpWidgetStyle::filledButton(color) : QString());
    refreshIcon();
}

// An invalid QVariant removes the property, which then reads back as an empty string and compares
// equal to "not compact" above. The style has to be polished again for the change to show.
void ErpButton::setCompact(bool compact) {
    if (property("density").toString() == (compact ? u"compact"_s : QString()))
        return;
    setProperty("density", compact ? u"compact"_s : QVariant());
    style()->unpolish(this);
    style()->polish(this);
}

// From the first call on, the button manages its own enabled state, even when handed an empty
// function, which leaves it disabled. Before that, setEnabled() is left to the owner.
void ErpButton::setAction(std::function<void()> action) {
    m_action = std::move(action);
    m_ownsAction = true;
    refreshEnabled();
}

void ErpButton::refreshEnabled() {
    if (m_ownsAction)
        setEnabled(m_action && !m_busy);
}

// m_busy changes first because the three helpers at the end read it. The spinner must exist before
// refreshIcon(), which colours it, and placeSpinner(), which positions it.
void ErpButton::setBusy(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    setProperty("busy", busy);
    style()->unpolish(this);
    style()->polish(this);
    if (busy && !m_spinner) {
        m_spinner = new CircularProgress(20, 2.4, this);
        m_spinner->setObjectName(u"busyIndicator"_s);
    }
    if (m_spinner)
        m_spinner->setVisible(busy);
    // With an icon the label stays readable and only the icon gives way to the ring.
    if (m_iconName.isEmpty())
        setText(busy ? QString() : m_label);
    refreshIcon();
    placeSpinner();
    refreshEnabled();
}

QColor ErpButton::contentColor() const {
    const auto& theme = ErpThemeContext::theme();
    switch (m_variant) {
    case Variant::filled:
        return theme.onPrimary;
    case Variant::outlined:
        return theme.onSurface;
    case Variant::text:
        return theme.primary;
    }
    return theme.onSurface;
}

void ErpButton::refreshIcon() {
    if (m_iconName.isEmpty()) {
        setIcon({});
    } else if (m_busy) {
        // A blank icon keeps the label where it was while the ring stands in for the icon.
        QPixmap blank(m_iconPixels, m_iconPixels);
        blank.fill(Qt::transparent);
        setIcon(QIcon(blank));
    } else {
        setIcon(erpIcon(m_iconName, contentColor()));
    }
    if (m_spinner)
        m_spinner->setColor(contentColor());
}

// Derives the icon's place from the label's width: a 200 wide button with a 20 pixel icon and 56
// pixels of text has a total of 80, so the icon starts at 60. It uses m_label, not the shown text.
QRect ErpButton::iconRect() const {
    // The label is centred as icon, 4 pixels, text.
    const int textWidth = fontMetrics().horizontalAdvance(m_label);
    const int total = m_iconPixels + 4 + textWidth;
    return {(width() - total) / 2, 0, m_iconPixels, height()};
}

void ErpButton::placeSpinner() {
    if (!m_spinner || !m_busy)
        return;
    // Never larger than the icon it replaces: 16 for a 16 pixel icon, 20 for a 24 pixel one.
    const int ring = m_iconName.isEmpty() ? 20 : std::min(m_iconPixels, 20);
    m_spinner->setDiameter(ring);
    m_spinner->resize(ring, ring);
    // Without an icon the ring stands in for the label, in the middle.
    const QRect area = m_iconName.isEmpty() ? rect() : iconRect();
    // Centres the ring in the area: a 20 ring in a 24 wide icon sits 2 pixels in. When the label
    // is wider than the button, iconRect() starts left of 0 and the ring is held at the edge.
    m_spinner->move(std::max(0, area.x() + (area.width() - ring) / 2), area.y() + (area.height() - ring) / 2);
}

void ErpButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}
