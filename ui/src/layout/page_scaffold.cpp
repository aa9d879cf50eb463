/*
 * Puts a header band over a centred body and builds the band anew when the window crosses between
 * the narrow and the wide form. Title, subtitle and action widgets outlive the header: rebuild()
 * moves them to the page, deletes the old header and places them in the new one. The setters for
 * breadcrumbs, actions and body reset m_builtFor to -1 before they call rebuild(), which would
 * otherwise only adjust widths while the form stays the same.
 */
#include "layout/page_scaffold.h"

#include "toolkit/sideways_scroll.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/flow_layout.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
constexpr int kNarrowBelow = 600;
constexpr int kWideBodyFrom = 900;
constexpr int kMaxBodyWidth = 1600;
} // namespace

ErpPage::ErpPage(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_header(nullptr)
    , m_headerLayout(nullptr)
    , m_title(new ElidedLabel(title, 1, this))
    , m_subtitle(new ElidedLabel({}, 2, this))
    , m_bodyBox(new QWidget(this))
    , m_bodyLayout(new QHBoxLayout(m_bodyBox)) {
    setObjectName(u"erpPage"_s);
    setAccessibleName(title);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    const auto& theme = ErpThemeContext::theme();
    m_title->setObjectName(u"pageTitle"_s);
    QFont titleFont = ErpText::headline().font;
    titleFont.setPointSizeF(22);
    m_title->setFont(titleFont);
    setTextColor(m_title, theme.onSurface);
    m_subtitle->setObjectName(u"pageSubtitle"_s);
    ErpText::bodySmall().withColor(theme.erp.textMuted).applyTo(m_subtitle);
    m_subtitle->hide();

    m_bodyBox->setObjectName(u"pageBody"_s);
    m_bodyLayout->setSpacing(0);
    // The spacers take what the body cannot: a width-capped body stays centred.
    m_bodyLayout->addStretch(0);
    m_bodyLayout->addStretch(0);
    layout->addWidget(m_bodyBox, 1);
    // Creates the first header, so the title, the subtitle and the page's layout have to exist by
    // now.
    rebuild();
}

void ErpPage::setTitle(const QString& title) {
    m_title->setText(title);
    setAccessibleName(title);
}

void ErpPage::setSubtitle(const QString& subtitle) {
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void ErpPage::setBreadcrumbs(const QStringList& crumbs) {
    m_crumbs = crumbs;
    m_builtFor = -1;
    rebuild();
}

void ErpPage::setActions(const QList<QWidget*>& actions) {
    // The list holds QPointers, so an action destroyed elsewhere reads as null here and deleting
    // it does nothing.
    for (const auto& old : std::as_const(m_actions))
        delete old;
    m_actions.clear();
    for (QWidget* action : actions) {
        action->setParent(this);
        m_actions.append(action);
    }
    m_builtFor = -1;
    rebuild();
}

void ErpPage::setBody(QWidget* body) {
    delete m_body;
    m_body = body;
    if (body) {
        body->setParent(m_bodyBox);
        body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Index 1 lies between the two spacers. Their stretch is 0 and the body's is 1, so they
        // get room only once the body is at its maximum width: with 1952 available and a cap of
        // 1600, each side takes 176.
        m_bodyLayout->insertWidget(1, body, 1);
        // setParent() hides a widget, so it has to be shown again.
        body->show();
    }
    m_builtFor = -1;
    rebuild();
}

// Measures the whole window, not the page, so a page beside other content keeps the form that
// suits the window.
int ErpPage::screenWidth() const {
    return window()->width();
}

bool ErpPage::isNarrow() const {
    return screenWidth() < kNarrowBelow;
}

void ErpPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    rebuild();
}

// The page may have been put into another window since the last pass, so the width is checked
// again before it is seen.
void ErpPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    rebuild();
}

void ErpPage::rebuild() {
    const int screen = screenWidth();
    const bool narrow = screen < kNarrowBelow;
    const int padding = narrow ? 16 : 24;
    if (m_body)
        m_body->setMaximumWidth(screen >= kWideBodyFrom ? kMaxBodyWidth : QWIDGETSIZE_MAX);
    m_bodyLayout->setContentsMargins(padding, 0, padding, 0);
    // The room for the wide form's actions: a window 700 wide gives 320, and from 1020 on it stays
    // at 640.
    const int actionWidth = std::clamp(screen - 380, 200, 640);
    // Only a change of form (narrow or wide) rebuilds the header; a plain
    // resize adjusts the wide form's action group in place.
    const int form = narrow ? 0 : 1;
    if (form == m_builtFor && m_header) {
        if (!narrow && m_actionBox)
            m_actionBox->setMaximumWidth(actionWidth);
        return;
    }
    m_builtFor = form;

    // Keep the lasting pieces while the header around them is rebuilt.
    for (QWidget* keep : {static_cast<QWidget*>(m_title), static_cast<QWidget*>(m_subtitle)})
        keep->setParent(this);
    for (const auto& action : std::as_const(m_actions)) {
        if (action)
            action->setParent(this);
    }
    // The crumb row and the action box go with the header, so both pointers are set again below
    // before anything uses them.
    delete m_header;

    const auto& theme = ErpThemeContext::theme();
    m_header = new QWidget(this);
    m_header->setObjectName(u"pageHeader"_s);
    // Lets a plain QWidget paint the background and border of its style sheet. The rule names the
    // object so that the header's children do not inherit the border.
    m_header->setAttribute(Qt::WA_StyledBackground);
    m_header->setStyleSheet(
        u"QWidget#pageHeader { background: %1; border: none; border-bottom: 1px solid %2; }"_s.arg(
            cssColor(theme.surface), cssColor(theme.erp.border)));
    m_headerLayout = new QVBoxLayout(m_header);
    m_headerLayout->setContentsMargins(padding, 16, padding, 12);
    m_headerLayout->setSpacing(0);

    m_crumbRow = nullptr;
    if (!m_crumbs.isEmpty()) {
        const ErpTextStyle crumbStyle = ErpText::micro().withColor(theme.erp.textSubtle);
        m_crumbRow = new QWidget(m_header);
        m_crumbRow->setObjectName(u"breadcrumbs"_s);
        // Carries the whole path, also in the narrow form, where only the last crumb is visible.
        m_crumbRow->setAccessibleName(m_crumbs.join(u" / "_s));
        auto* row = new QHBoxLayout(m_crumbRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        if (narrow) {
            auto* last = new ElidedLabel(m_crumbs.last(), 1, m_crumbRow);
            last->setObjectName(u"breadcrumb"_s);
            crumbStyle.applyTo(last);
            row->addWidget(last, 1);
        } else {
            for (qsizetype i = 0; i < m_crumbs.size(); ++i) {
                if (i > 0)
                    row->addWidget(new IconLabel(u"chevron_right"_s, 14, theme.erp.textSubtle, m_crumbRow));
                auto* crumb = new TextLabel(m_crumbs[i], m_crumbRow);
                crumb->setObjectName(u"breadcrumb"_s);
                crumbStyle.applyTo(crumb);
                row->addWidget(crumb);
            }
            row->addStretch(1);
        }
        m_headerLayout->addWidget(m_crumbRow);
        m_headerLayout->addSpacing(4);
    }

    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(2);
    m_title->setParent(m_header);
    m_subtitle->setParent(m_header);
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    m_title->show();
    // The change of parent hid both labels. The subtitle comes back only if it has text, as an
    // empty one would still take up spacing.
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());

    QList<QWidget*> actions;
    for (const auto& action : std::as_const(m_actions)) {
        if (action)
            actions.append(action);
    }
    // Without actions a wide window uses the stacked form too, as there is nothing to put at the
    // right.
    if (narrow || actions.isEmpty()) {
        m_headerLayout->addLayout(titles);
        if (!actions.isEmpty()) {
            m_headerLayout->addSpacing(8);
            auto* scroller = new QScrollArea(m_header);
            scroller->setObjectName(u"pageActions"_s);
            scroller->setFrameShape(QFrame::NoFrame);
            scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroller->setWidgetResizable(true);
            enableSidewaysScrolling(scroller);
            auto* strip = new QWidget;
            auto* row = new QHBoxLayout(strip);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(8);
            // The strip scrolls sideways with its scroll bars off, so the area is fixed at the
            // height of the tallest action; a lower one would cut it off.
            int height = 0;
            for (QWidget* action : actions) {
                row->addWidget(action);
                action->show();
                height = std::max(height, action->sizeHint().height());
            }
            row->addStretch(1);
            scroller->setWidget(strip);
            // Has to follow setWidget(), which turns the fill on and would cover the header's
            // background.
            strip->setAutoFillBackground(false);
            scroller->setFixedHeight(height);
            m_headerLayout->addWidget(scroller);
            m_actionBox = scroller;
        } else {
            m_actionBox = nullptr;
        }
    } else {
        auto* sides = new QHBoxLayout;
        sides->setSpacing(16);
        sides->addLayout(titles, 1);
        auto* group = new QWidget(m_header);
        group->setObjectName(u"pageActions"_s);
        auto* flow = new FlowLayout(group, 8, 8);
        flow->setRowAlignment(Qt::AlignRight);
        for (QWidget* action : actions) {
            flow->addWidget(action);
            action->show();
        }
        // Caps the group so that its actions wrap into more rows instead of squeezing the titles;
        // later resizes only change this cap.
        group->setMaximumWidth(actionWidth);
        group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        sides->addWidget(group, 0, Qt::AlignVCenter);
        m_headerLayout->addLayout(sides);
        m_actionBox = group;
    }
    // The constructor installed a QVBoxLayout, which the cast relies on. Index 0 keeps the header
    // above the body.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, m_header);
    m_header->show();
}
