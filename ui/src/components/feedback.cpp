/*
 * Passes toast messages to the page a widget stands on, and builds a placeholder that drops and
 * shrinks its parts as its height falls. The public constructors funnel into a private one that
 * creates the whole column once; after that relayout() only shows, hides and resizes the pieces.
 * The description, action, compact and bounded setters end in relayout(), as does each resize. The
 * plain look branches off there into relayoutPlain(), which ignores the height.
 */
#include "components/feedback.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/page.h"
#include "toolkit/text_label.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {
void showToast(const QWidget* context, ToastKind kind, const QString& message) {
    if (Page* page = Page::of(context))
        page->toast(kind, message);
}

// Lies above all the height limits in relayout(), so a state without a height limit gets the full
// layout.
constexpr int kUnbounded = std::numeric_limits<int>::max();
constexpr int kDescriptionWidth = 360;
} // namespace

void ErpToast::success(const QWidget* context, const QString& message) {
    showToast(context, ToastKind::success, message);
}

void ErpToast::warning(const QWidget* context, const QString& message) {
    showToast(context, ToastKind::warning, message);
}

void ErpToast::error(const QWidget* context, const QString& message) {
    showToast(context, ToastKind::error, message);
}

// Reads the theme's colours while painting instead of storing them, so a repaint is enough to
// follow a new theme. m_color counts only after setPlain() has set m_plain.
class ErpEmptyState::IconCircle : public QWidget {
public:
    IconCircle(const QString& name, QWidget* parent)
        : QWidget(parent)
        , m_name(name) {
        setObjectName(u"emptyIcon"_s);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setSizes(int circle, int glyph) {
        m_glyph = glyph;
        setFixedSize(circle, circle);
        // A new glyph size with the same circle leaves the geometry as it was and would not
        // repaint by itself.
        update();
    }
    // The glyph alone, in its own colour.
    void setPlain(const QColor& color) {
        m_plain = true;
        m_color = color;
        update();
    }
    int glyphSize() const { return m_glyph; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& erp = ErpThemeContext::erp();
        if (!m_plain) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withAlpha(erp.border, 0.45));
            painter.drawEllipse(rect());
        }
        painter.setFont(iconFont(m_glyph));
        painter.setPen(m_plain ? m_color : erp.textSubtle);
        painter.drawText(rect(), Qt::AlignCenter, iconGlyph(m_name));
    }

private:
    QString m_name;
    int m_glyph = 28;
    bool m_plain = false;
    QColor m_color;
};

ErpEmptyState::ErpEmptyState(const QString& title, const QString& iconName, QWidget* parent)
    : ErpEmptyState(title, iconName, std::nullopt, parent) {}

ErpEmptyState::ErpEmptyState(const QString& title, const QString& iconName, const PlainLook& look,
                             QWidget* parent)
    : ErpEmptyState(title, iconName, std::optional<PlainLook>(look), parent) {}

// The members are built in the order the header declares them. The layout, icon, labels and button
// take m_column, so it has to stay declared before them.
ErpEmptyState::ErpEmptyState(const QString& title, const QString& iconName,
                             const std::optional<PlainLook>& look, QWidget* parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_column(new QWidget)
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_icon(new IconCircle(iconName, m_column))
    , m_iconGap(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed))
    , m_title(new ElidedLabel(title, 2, m_column))
    , m_descriptionGap(new QSpacerItem(0, 4, QSizePolicy::Minimum, QSizePolicy::Fixed))
    , m_description(new TextLabel(m_column))
    , m_actionGap(new QSpacerItem(0, 16, QSizePolicy::Minimum, QSizePolicy::Fixed))
    , m_button(new ErpButton({}, ErpButton::Variant::filled, m_column)) {
    setObjectName(u"emptyState"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    setAccessibleName(title);
    const auto& erp = ErpThemeContext::erp();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    // The column fills the viewport when there is room, which lets the stretches at its two ends
    // centre the content; when there is not, it keeps its minimum height and scrolls.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_column->setObjectName(u"emptyColumn"_s);

    m_title->setObjectName(u"emptyTitle"_s);
    m_title->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // This has to be settled before the relayout() at the end. With m_plain set, that call leaves
    // the icon size chosen here alone, while the other look sets the icon size by height.
    if (look) {
        m_plain = true;
        m_icon->setPlain(look->iconColor);
        m_icon->setSizes(look->iconSize, look->iconSize);
        m_title->setMaxLines(std::numeric_limits<int>::max());
        m_title->setFont(look->titleFont);
        setTextColor(m_title, look->titleColor);
    } else {
        m_title->setFont(ErpText::titleSmall().font);
    }
    m_description->setObjectName(u"emptyDescription"_s);
    m_description->setWordWrap(true);
    m_description->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    ErpText::bodySmall().withColor(erp.textMuted).applyTo(m_description);
    m_button->setObjectName(u"emptyActionButton"_s);
    m_button->setIconName(u"add"_s, 18);

    m_columnLayout->addStretch(1);
    m_columnLayout->addWidget(m_icon, 0, Qt::AlignHCenter);
    m_columnLayout->addItem(m_iconGap);
    m_columnLayout->addWidget(m_title);
    m_columnLayout->addItem(m_descriptionGap);
    m_columnLayout->addWidget(m_description, 0, Qt::AlignHCenter);
    m_columnLayout->addItem(m_actionGap);
    m_columnLayout->addWidget(m_button, 0, Qt::AlignHCenter);
    m_columnLayout->addStretch(1);
    m_columnLayout->setSpacing(0);
    m_scroll->setWidget(m_column);
    // QScrollArea::setWidget() turns the background fill on, so it can only be switched off after
    // that call.
    m_column->setAutoFillBackground(false);
    relayout();
}

void ErpEmptyState::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
}

void ErpEmptyState::setDescription(const QString& description) {
    m_description->setText(description);
    relayout();
}

void ErpEmptyState::setAction(const QString& label, std::function<void()> action) {
    // The full label is kept here because relayout() may put a shortened one on the button.
    m_actionLabel = label;
    m_button->setAction(std::move(action));
    m_button->setLabel(label);
    relayout();
}

bool ErpEmptyState::isActionShown() const {
    return !m_actionLabel.isEmpty() && m_button->hasAction();
}

// Moves the name, action and label over from the old button before deleting it. Null is ignored,
// and so is the current button, which would otherwise be deleted while still in use.
void ErpEmptyState::setActionButton(ErpButton* button) {
    if (!button || button == m_button)
        return;
    button->setParent(m_column);
    button->setObjectName(m_button->objectName());
    button->setAction(m_button->action());
    button->setLabel(m_actionLabel);
    // replaceWidget() hands back the layout item of the old button, which the caller owns.
    // Deleting the item does not delete the button, hence the second delete.
    delete m_columnLayout->replaceWidget(m_button, button);
    delete m_button;
    m_button = button;
    relayout();
}

void ErpEmptyState::setCompact(bool compact) {
    m_compact = compact;
    relayout();
}

// Without a bound the vertical policy is Fixed, so a parent layout gives the state the height of
// its sizeHint(), and the scroll bar goes because the content then fits.
void ErpEmptyState::setHeightBounded(bool bounded) {
    m_bounded = bounded;
    m_scroll->setVerticalScrollBarPolicy(bounded ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, bounded ? QSizePolicy::Expanding : QSizePolicy::Fixed);
    relayout();
}

int ErpEmptyState::availableHeight() const {
    return m_bounded ? height() : kUnbounded;
}

void ErpEmptyState::relayout() {
    if (m_plain) {
        relayoutPlain();
        return;
    }
    // Picks the layout by height. At 200, for example, the margins are 20 and 12, the circle is 36
    // with a 16 glyph and a gap of 4, the description is hidden, and an action sits 12 below the
    // title on a button at least 48 high.
    const int h = availableHeight();
    const int vertical = h < 120 ? 4 : h < 170 ? 8 : h < 300 ? 12 : (m_compact || h < 380) ? 20 : 56;
    const int horizontal = h < 120 ? 12 : 20;
    m_columnLayout->setContentsMargins(horizontal, vertical, horizontal, vertical);

    const bool iconShown = h >= 170;
    m_icon->setVisible(iconShown);
    if (h < 300)
        m_icon->setSizes(36, 16);
    else if (m_compact)
        m_icon->setSizes(48, 22);
    else
        m_icon->setSizes(64, 28);
    m_iconGap->changeSize(0,
                          iconShown ? (h < 300     ? 4
                                       : m_compact ? 12
                                                   : 16)
                                    : 0,
                          QSizePolicy::Minimum, QSizePolicy::Fixed);

    const bool descriptionShown = !m_description->text().isEmpty() && h >= 300;
    m_description->setVisible(descriptionShown);
    // A centred label is given its own width hint, a guess that cut a second
    // line off; at a fixed width the layout asks for the height it needs.
    m_description->setFixedWidth(std::clamp(width() - 2 * horizontal, 80, kDescriptionWidth));
    m_descriptionGap->changeSize(0, descriptionShown ? 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);

    const bool actionShown = isActionShown();
    m_button->setVisible(actionShown);
    m_actionGap->changeSize(0,
                            actionShown ? (h < 170   ? 8
                                           : h < 300 ? 12
                                                     : 16)
                                        : 0,
                            QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_button->setCompact(h < 170);
    m_button->setMinimumHeight(h < 170 ? 32 : 48);
    // One line with an ellipsis: the button is never wider than the column.
    const int room = std::max(80, width() - 2 * horizontal);
    m_button->setMaximumWidth(room);
    // The width left for the label's text. A state 360 wide and 400 high has a room of 360 - 40 =
    // 320, which leaves 320 - 18 - 4 - 32 = 266 before the ellipsis sets in.
    const int labelRoom = room - 18 - 4 - (h < 170 ? 24 : 32);
    m_button->setLabel(
        m_button->fontMetrics().elidedText(m_actionLabel, Qt::ElideRight, std::max(labelRoom, 24)));
    // Assistive tools still get the whole label when the visible one is cut.
    m_button->setAccessibleName(m_actionLabel);

    // A spacer's changeSize() takes effect only once its layout is invalidated. updateGeometry()
    // then tells the parent layout to ask for the size hints again.
    m_columnLayout->invalidate();
    updateGeometry();
}

// Leaves the sizes of the icon and the button untouched and reads only the width. At 300 wide the
// description gets 300 - 48 = 252; from 408 on it stays at 360.
void ErpEmptyState::relayoutPlain() {
    constexpr int kMargin = 24;
    constexpr int kGap = 12;
    m_columnLayout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
    m_icon->show();
    m_iconGap->changeSize(0, kGap, QSizePolicy::Minimum, QSizePolicy::Fixed);
    const bool descriptionShown = !m_description->text().isEmpty();
    m_description->setVisible(descriptionShown);
    m_description->setFixedWidth(std::clamp(width() - 2 * kMargin, 80, kDescriptionWidth));
    m_descriptionGap->changeSize(0, descriptionShown ? 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    const bool actionShown = isActionShown();
    m_button->setVisible(actionShown);
    m_actionGap->changeSize(0, actionShown ? kGap + 4 : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    m_columnLayout->invalidate();
    updateGeometry();
}

QSize ErpEmptyState::sizeHint() const {
    // In both cases the layout does not depend on the current height, so its own hint is already
    // the wanted size.
    if (!m_bounded || m_plain)
        return m_columnLayout->sizeHint();
    // The size it would take with all the room it wants. It does not follow the
    // layout of the moment, or a parent sizing it by its hint would see it jump
    // between layouts.
    const int vertical = m_compact ? 20 : 56;
    // These numbers repeat the tallest layouts of relayout() and have to change together with it.
    // Not compact, with a title 20 high and neither description nor action, the height is 112 + 80
    // + 20 = 212.
    int height = 2 * vertical + (m_compact ? 48 + 12 : 64 + 16) + m_title->sizeHint().height();
    if (!m_description->text().isEmpty())
        height += 4 + m_description->sizeHint().height();
    if (isActionShown())
        height += 16 + 48;
    return {std::max(320, m_title->sizeHint().width() + 40), height};
}

// A bounded state may shrink to its title within the tightest margins of relayout(), 12 at each
// side and 4 above and below. An unbounded one must not be squeezed below its hint, as its scroll
// bar is off.
QSize ErpEmptyState::minimumSizeHint() const {
    if (!m_bounded)
        return sizeHint();
    return {m_title->minimumSizeHint().width() + 24, m_title->minimumSizeHint().height() + 8};
}

// Both the height limits and the widths of description and button follow the new size.
void ErpEmptyState::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    relayout();
}
