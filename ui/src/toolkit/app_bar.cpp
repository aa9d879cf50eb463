/*
 * Builds a page's top bar as one horizontal row: back button, title column, trailing widgets, then
 * actions. The title column takes the spare width, so the two groups to its right keep to the
 * right end. Later calls only change texts, visibility or margins, or append to the two inner
 * layouts. A press of the back button leaves as backRequested; the bar does no navigation itself.
 */
#include "toolkit/app_bar.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

AppBar::AppBar(QWidget* parent)
    : QWidget(parent)
    , m_back(new IconButton(u"arrow_back"_s, u"返回"_s, this))
    , m_title(new ElidedLabel({}, 1, this))
    , m_subtitle(new ElidedLabel({}, 1, this))
    , m_trailing(new QHBoxLayout)
    , m_actions(new QHBoxLayout) {
    setObjectName(u"appBar"_s);
    // A plain QWidget subclass paints no style sheet background unless this attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    // The toolbar height of the theme, subtitle or not: every pixel of a
    // handheld's 640 counts.
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_back->setObjectName(u"backButton"_s);
    m_back->setIconColor(ErpThemeContext::theme().onSurface);
    m_back->hide();
    connect(m_back, &IconButton::clicked, this, &AppBar::backRequested);

    m_title->setObjectName(u"appBarTitle"_s);
    m_title->setFont(ErpText::titleMedium().font);
    m_subtitle->setObjectName(u"appBarSubtitle"_s);
    ErpText::micro().withColor(ErpThemeContext::erp().textMuted).applyTo(m_subtitle);
    m_subtitle->hide();

    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    // Equal stretches above and below keep the title centred alone while the subtitle is hidden,
    // and centre the pair once it shows.
    titles->addStretch(1);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    titles->addStretch(1);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 4, 0);
    row->setSpacing(4);
    row->addWidget(m_back);
    row->addLayout(titles, 1);
    m_trailing->setSpacing(8);
    row->addLayout(m_trailing);
    m_actions->setSpacing(0);
    row->addLayout(m_actions);
}

QString AppBar::title() const {
    return m_title->text();
}

void AppBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString AppBar::subtitle() const {
    return m_subtitle->text();
}

void AppBar::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void AppBar::setBackVisible(bool visible) {
    m_back->setVisible(visible);
    // The title stands 16 from the edge, or right after the back button.
    layout()->setContentsMargins(visible ? 4 : 16, 4, 4, 4);
}

// Asks for the hidden flag rather than isVisible(), which would also be false while the bar itself
// is not on screen.
bool AppBar::isBackVisible() const {
    return !m_back->isHidden();
}

IconButton* AppBar::addAction(const QString& iconName, const QString& tooltip, const QString& objectName) {
    auto* button = new IconButton(iconName, tooltip, this);
    button->setObjectName(objectName);
    m_actions->addWidget(button);
    return button;
}

void AppBar::addTrailingWidget(QWidget* widget) {
    widget->setParent(this);
    m_trailing->addWidget(widget, 0, Qt::AlignVCenter);
}

// The style sheet reads "raised" as a dynamic property, and Qt does not restyle when one changes,
// hence the unpolish and polish after it is set. An unset property reads as false, so a first
// setRaised(false) does nothing.
void AppBar::setRaised(bool raised) {
    if (property("raised").toBool() == raised)
        return;
    setProperty("raised", raised);
    style()->unpolish(this);
    style()->polish(this);
}
