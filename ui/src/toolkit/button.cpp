#include "toolkit/button.h"

#include "tokens/theme.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon.h"

#include <QPixmap>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace {
const char* variantName(ErpButton::Variant variant) {
    switch (variant) {
    case ErpButton::Variant::Filled:
        return "filled";
    case ErpButton::Variant::Outlined:
        return "outlined";
    case ErpButton::Variant::Text:
        return "text";
    }
    return "filled";
}
} // namespace

ErpButton::ErpButton(const QString& text, Variant variant, QWidget* parent)
    : QPushButton(text, parent)
    , m_variant(variant)
    , m_label(text) {
    setProperty("variant", QString::fromLatin1(variantName(variant)));
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    setAccessibleName(text);
}

void ErpButton::setLabel(const QString& text) {
    m_label = text;
    setAccessibleName(text);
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
    if (!color.isValid()) {
        setStyleSheet({});
    } else {
        const auto& erp = ErpThemeContext::erp();
        setStyleSheet(uR"(
QPushButton { background: %1; color: #FFFFFF; border: none; }
QPushButton:hover { background: %2; }
QPushButton:pressed { background: %3; }
QPushButton:disabled { background: %4; color: %5; }
QPushButton[busy="true"]:disabled { background: %1; color: #FFFFFF; }
)"_s.arg(cssColor(color), cssColor(color.lighter(112)), cssColor(color.darker(115)), cssColor(erp.border),
         cssColor(erp.textSubtle)));
    }
    refreshIcon();
}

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
    if (m_iconName.isEmpty())
        setText(busy ? QString() : m_label);
    refreshIcon();
    placeSpinner();
}

QColor ErpButton::contentColor() const {
    const auto& theme = ErpThemeContext::theme();
    switch (m_variant) {
    case Variant::Filled:
        return theme.onPrimary;
    case Variant::Outlined:
        return theme.onSurface;
    case Variant::Text:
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

void ErpButton::placeSpinner() {
    if (!m_spinner || !m_busy)
        return;
    const int ring = m_iconName.isEmpty() ? 20 : std::min(m_iconPixels, 20);
    m_spinner->setDiameter(ring);
    m_spinner->resize(ring, ring);
    int x = (width() - ring) / 2;
    if (!m_iconName.isEmpty()) {
        // The label is centred as icon, 4 pixels, text: the ring goes where the icon was.
        const int textWidth = fontMetrics().horizontalAdvance(m_label);
        const int total = m_iconPixels + 4 + textWidth;
        x = (width() - total) / 2 + (m_iconPixels - ring) / 2;
    }
    m_spinner->move(std::max(0, x), (height() - ring) / 2);
}

void ErpButton::resizeEvent(QResizeEvent* event) {
    QPushButton::resizeEvent(event);
    placeSpinner();
}
