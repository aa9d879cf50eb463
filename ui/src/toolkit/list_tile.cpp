/*
 * Builds a whole-row button out of child labels and paints only the highlight behind them. The
 * children ignore the mouse, so presses and hovering are handled by the row itself. Optional parts
 * exist from the start and are hidden while empty, except the trailing widget, which the caller
 * supplies and the row then owns.
 */
#include "toolkit/list_tile.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ListTile::ListTile(const QString& iconName, const QString& title, const QString& subtitle, QWidget* parent)
    : QAbstractButton(parent)
    , m_icon(new IconLabel(iconName, 24, {}, this))
    , m_title(new ElidedLabel(title, 1, this))
    , m_subtitle(new ElidedLabel(subtitle, 2, this))
    , m_detail(new TextLabel(this))
    , m_chevron(new IconLabel(u"chevron_right"_s, 24, {}, this))
    , m_row(new QHBoxLayout(this)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The base button's text is never painted here; it is kept equal to the title, as setTitle()
    // does too.
    setText(title);
    setAccessibleName(title);

    const auto& erp = ErpThemeContext::erp();
    m_icon->setVisible(!iconName.isEmpty());
    m_title->setObjectName(u"tileTitle"_s);
    m_title->setFont(ErpText::titleSmall().font);
    m_subtitle->setObjectName(u"tileSubtitle"_s);
    ErpText::caption().withColor(erp.textMuted).applyTo(m_subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
    m_detail->setObjectName(u"tileDetail"_s);
    m_detail->setWordWrap(true);
    ErpText::bodySmall().withColor(erp.textMuted).applyTo(m_detail);
    m_detail->hide();
    m_chevron->hide();
    // Without this a label under the pointer would be the target of the press instead of the
    // button.
    for (QWidget* w : std::initializer_list<QWidget*>{m_icon, m_title, m_subtitle, m_detail, m_chevron})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addWidget(m_detail);

    m_row->setContentsMargins(12, 10, 8, 10);
    m_row->setSpacing(16);
    m_row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_row->addLayout(texts, 1);
    m_row->addWidget(m_chevron, 0, Qt::AlignVCenter);
}

QString ListTile::title() const {
    return m_title->text();
}

void ListTile::setTitle(const QString& title) {
    m_title->setText(title);
    setText(title);
    setAccessibleName(title);
}

void ListTile::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ListTile::setDetail(const QString& detail) {
    m_detail->setText(detail);
    m_detail->setVisible(!detail.isEmpty());
}

void ListTile::setIconColor(const QColor& color) {
    m_icon->setColor(color);
}

void ListTile::setChevron(bool shown) {
    m_chevron->setVisible(shown);
}

void ListTile::setTrailing(QWidget* widget) {
    // The previous trailing widget is destroyed at once, so pointers to it held elsewhere become
    // invalid; passing null just removes it.
    delete m_trailing;
    m_trailing = widget;
    if (widget) {
        widget->setParent(this);
        // The chevron is the last item even while hidden. With icon, texts and chevron the count
        // is 3, so the widget goes in at index 2, just before it.
        m_row->insertWidget(m_row->count() - 1, widget, 0, Qt::AlignVCenter);
    }
}

void ListTile::paintEvent(QPaintEvent*) {
    // An idle row paints nothing and lets its parent's background show through.
    if (!(isDown() || m_hovered || hasFocus()))
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor ink = ErpThemeContext::theme().onSurface;
    // Pressed wins over hovered or focused, which share the fainter tint.
    painter.setBrush(withAlpha(ink, isDown() ? 0.10 : 0.05));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

void ListTile::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ListTile::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}
