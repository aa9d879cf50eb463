/*
 * Shows a modal layer inside its host widget: it covers and dims the host and places a panel in
 * the middle (dialog) or at the bottom edge (sheet). open() records the old focus and moves it
 * into the panel; done() hides the layer, gives the focus back and emits finished(), which run()
 * awaits. The open flag makes a repeated open() or done() harmless. The panel's place comes from
 * layoutPanel(), which combines the host's size, the size limits, the entry progress and the drag
 * offset, so a change to one of these must be followed by a new layout.
 */
#include "toolkit/modal_sheet.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/accessible_roles.h"
#include "toolkit/animations.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/page.h"
#include "toolkit/text_label.h"

#include <QApplication>
#include <QCoroSignal>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

using namespace Qt::StringLiterals;

class ModalSheet::DragHandle : public QWidget {
public:
    explicit DragHandle(ModalSheet* sheet)
        : QWidget(sheet->m_panel)
        , m_sheet(sheet) {
        setObjectName(u"dragHandle"_s);
        setFixedHeight(20);
        setCursor(Qt::OpenHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ErpThemeContext::erp().borderStrong);
        painter.drawRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 4), 2, 2);
    }
    void mousePressEvent(QMouseEvent* event) override {
        // Global coordinates are needed because the handle moves with the panel during the drag,
        // which would distort distances measured in its own.
        m_startY = event->globalPosition().y();
        m_dragging = true;
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (m_dragging)
            m_sheet->dragBy(int(event->globalPosition().y() - m_startY));
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (!m_dragging)
            return;
        m_dragging = false;
        m_sheet->dragEnded(int(event->globalPosition().y() - m_startY));
    }

private:
    ModalSheet* m_sheet;
    qreal m_startY = 0;
    bool m_dragging = false;
};

namespace {
// Prefers the enclosing page, so that the sheet covers that page and not the whole window. A null
// context leaves the sheet without a host, and open() then refuses.
QWidget* hostFor(QWidget* context) {
    if (!context)
        return nullptr;
    if (auto* page = Page::of(context))
        return page;
    return context->window();
}
} // namespace

ModalSheet::ModalSheet(QWidget* context, Kind kind)
    : QWidget(hostFor(context))
    , m_kind(kind)
    , m_host(parentWidget())
    , m_panel(new QWidget(this))
    , m_panelLayout(new QVBoxLayout(m_panel))
    , m_header(new QHBoxLayout)
    , m_title(new TextLabel(m_panel))
    , m_content(new QVBoxLayout)
    , m_buttonBar(new QWidget(m_panel))
    , m_buttons(new QHBoxLayout(m_buttonBar))
    , m_maxPanelWidth(kind == Kind::dialog ? 440 : 640) {
    installAccessibleRoles();
    setObjectName(kind == Kind::dialog ? u"dialog"_s : u"bottomSheet"_s);
    hide();
    setFocusPolicy(Qt::ClickFocus);
    m_panel->setObjectName(u"sheetPanel"_s);
    m_panel->setProperty("kind", kind == Kind::dialog ? u"dialog"_s : u"bottom"_s);
    // A plain QWidget needs this to draw a background set by a style sheet.
    m_panel->setAttribute(Qt::WA_StyledBackground);

    if (kind == Kind::dialog) {
        m_panelLayout->setContentsMargins(24, 22, 24, 20);
        m_panelLayout->setSpacing(16);
    } else {
        m_panelLayout->setContentsMargins(20, 0, 20, 20);
        m_panelLayout->setSpacing(12);
        m_panelLayout->addWidget(new DragHandle(this));
    }
    m_title->setObjectName(u"dialogTitle"_s);
    m_title->setWordWrap(true);
    m_title->setFont(ErpText::titleMedium().font);
    m_title->hide();
    m_header->setSpacing(10);
    m_header->addWidget(m_title, 1);
    m_panelLayout->addLayout(m_header);
    m_content->setSpacing(12);
    m_panelLayout->addLayout(m_content, 1);
    m_buttonBar->setObjectName(u"dialogButtons"_s);
    m_buttons->setContentsMargins(0, 4, 0, 0);
    m_buttons->setSpacing(8);
    // This stretch pushes the buttons to the right and counts as an item of the layout, which
    // open() relies on when it decides whether to show the bar.
    m_buttons->addStretch(1);
    m_panelLayout->addWidget(m_buttonBar);

    if (auto* page = qobject_cast<Page*>(m_host.data()))
        page->trackSheet(this);
    if (m_host)
        m_host->installEventFilter(this);
}

ModalSheet::~ModalSheet() {
    if (m_host)
        m_host->removeEventFilter(this);
}

QString ModalSheet::title() const {
    return m_title->text();
}

void ModalSheet::setTitle(const QString& title) {
    m_title->setText(title);
    m_title->setVisible(!title.isEmpty());
    setAccessibleName(title);
}

void ModalSheet::setMaximumPanelWidth(int width) {
    m_maxPanelWidth = width;
    layoutPanel();
}

// A limit of zero or less means none; it is applied to dialogs, not to bottom sheets.
void ModalSheet::setMaximumPanelHeight(int height) {
    m_maxPanelHeight = height;
    layoutPanel();
}

void ModalSheet::setTitleIcon(const QString& iconName) {
    if (!m_titleIcon) {
        m_titleIcon = new IconLabel(QString(), 24, ErpThemeContext::theme().primary, m_panel);
        m_titleIcon->setObjectName(u"dialogTitleIcon"_s);
        m_header->insertWidget(0, m_titleIcon);
    }
    m_titleIcon->setIconName(iconName);
    m_titleIcon->setVisible(!iconName.isEmpty());
}

// Created on first request, so a sheet whose owner never asks for it has no close button.
IconButton* ModalSheet::closeButton() {
    if (!m_close) {
        m_close = new IconButton(u"close"_s, u"关闭"_s, m_panel);
        m_close->setObjectName(u"dialogClose"_s);
        connect(m_close, &IconButton::clicked, this, &ModalSheet::reject);
        m_header->addWidget(m_close);
    }
    return m_close;
}

void ModalSheet::setFullHeight(bool fullHeight) {
    m_fullHeight = fullHeight;
    layoutPanel();
}

void ModalSheet::open() {
    if (m_open)
        return;
    auto* page = qobject_cast<Page*>(m_host.data());
    // Without a host, or with a page that is not shown, the sheet stays closed and the result
    // reads as rejected; finished() is not emitted.
    if (!m_host || (page && !page->isShown())) {
        m_result = Rejected;
        return;
    }
    m_open = true;
    m_result = Rejected;
    m_drag = 0;
    // One item is just the stretch, so a bar without buttons stays hidden.
    m_buttonBar->setVisible(m_buttons->count() > 1);
    m_previousFocus = QApplication::focusWidget();
    setGeometry(m_host->rect());
    show();
    raise();

    QWidget* focus = m_initialFocus;
    // The focus chain is a ring, so the walk ends on returning to the panel. The first visible,
    // enabled Tab stop inside it wins unless an initial focus was set; with neither, the sheet
    // takes the focus itself and still receives keys.
    for (QWidget* w = m_panel->nextInFocusChain(); !focus && w && w != m_panel; w = w->nextInFocusChain()) {
        if (m_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) &&
            w->isEnabled())
            focus = w;
    }
    (focus ? focus : this)->setFocus(Qt::PopupFocusReason);

    if (Animations::enabled()) {
        if (!m_enter) {
            m_enter = new QVariantAnimation(this);
            m_enter->setDuration(200);
            m_enter->setEasingCurve(QEasingCurve::OutCubic);
            m_enter->setStartValue(0.0);
            m_enter->setEndValue(1.0);
            connect(m_enter, &QVariantAnimation::valueChanged, this,
                    [this](const QVariant& value) { setProgress(value.toReal()); });
        }
        setProgress(0);
        m_enter->start();
    } else {
        setProgress(1);
    }
}

void ModalSheet::done(int result) {
    if (!m_open)
        return;
    // Cleared before anything else, so a second close triggered by hiding or refocusing returns
    // early.
    m_open = false;
    m_result = result;
    if (m_enter)
        m_enter->stop();
    hide();
    if (m_previousFocus && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::PopupFocusReason);
    // Emitted last, so receivers find the sheet already closed and its result stored.
    Q_EMIT finished(result);
}

QCoro::Task<int> ModalSheet::run() {
    open();
    // A refused open() never emits finished(), so awaiting it here would hang.
    if (!m_open)
        co_return m_result;
    const auto result = co_await qCoro(this, &ModalSheet::finished);
    co_return result;
}

// Separates the sheet from its host: without a parent it is no longer destroyed along with it, and
// an open sheet ends as rejected, which resumes a waiting run(). Afterwards open() refuses, as
// there is no host.
void ModalSheet::detach() {
    if (m_host) {
        m_host->removeEventFilter(this);
        m_host = nullptr;
    }
    hide();
    if (parentWidget())
        setParent(nullptr);
    done(Rejected);
}

void ModalSheet::setProgress(qreal progress) {
    m_progress = progress;
    layoutPanel();
    update();
}

void ModalSheet::dragBy(int dy) {
    // Upward movement counts as zero, so the panel cannot be pulled above its resting place.
    m_drag = std::max(0, dy);
    layoutPanel();
}

void ModalSheet::dragEnded(int dy) {
    // A quarter of the panel's height, but at least 96: a panel 600 high closes from 151 and
    // returns to its place at 150, while one 200 high needs 97.
    if (dy > std::max(96, m_panel->height() / 4)) {
        reject();
        return;
    }
    m_drag = 0;
    layoutPanel();
}

void ModalSheet::layoutPanel() {
    const QRect area = rect();
    if (area.isEmpty())
        return;
    if (m_kind == Kind::dialog) {
        const int margin = area.width() < 480 ? 16 : 24;
        const int width = std::max(std::min(area.width() - 2 * margin, m_maxPanelWidth), 0);
        // The width is settled first because wrapped text makes the height depend on it; a
        // negative answer means it does not, and the size hint is used. On an area 400 wide the
        // margin is 16 and the dialog 368 wide.
        int height = m_panel->heightForWidth(width);
        if (height < 0)
            height = m_panel->sizeHint().height();
        height = std::min(height, area.height() - 2 * margin);
        if (m_maxPanelHeight > 0)
            height = std::min(height, m_maxPanelHeight);
        // A dialog rises into place from 24 pixels lower; halfway through it is still 12 below.
        const int lift = int((1 - m_progress) * 24);
        m_panel->setGeometry((area.width() - width) / 2, (area.height() - height) / 2 + lift, width, height);
    } else {
        const int width = std::min(area.width(), m_maxPanelWidth);
        int height = m_panel->heightForWidth(width);
        if (height < 0)
            height = m_panel->sizeHint().height();
        // Full height only lifts this limit and does not stretch a short panel. On an area 800
        // high the usual limit is 720.
        const int limit = m_fullHeight ? area.height() : area.height() * 9 / 10;
        height = std::min(height, limit);
        // At progress 0 the top lies at the area's lower edge, so the panel is out of sight; at 1
        // it rests on that edge, moved down by any drag.
        const int y = area.height() - height + int((1 - m_progress) * height) + m_drag;
        m_panel->setGeometry((area.width() - width) / 2, y, width, height);
    }
}

void ModalSheet::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, int(110 * m_progress)));
}

void ModalSheet::mousePressEvent(QMouseEvent* event) {
    // Accepting keeps the press from passing on to the page behind. Presses on bare parts of the
    // panel can arrive here too, hence the geometry test.
    event->accept();
    if (m_barrierDismissible && !m_panel->geometry().contains(event->position().toPoint()))
        reject();
}

void ModalSheet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
        event->accept();
        reject();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ModalSheet::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPanel();
}

bool ModalSheet::eventFilter(QObject* watched, QEvent* event) {
    // A closed sheet need not follow the host, since open() takes over its current size.
    if (watched == m_host && event->type() == QEvent::Resize && m_open)
        setGeometry(m_host->rect());
    return QWidget::eventFilter(watched, event);
}

bool ModalSheet::focusNextPrevChild(bool next) {
    // Tab stays inside the sheet: the page behind it is not reachable while it is open.
    QWidget* start = QApplication::focusWidget();
    // If the focus is outside the sheet, the search begins at the sheet itself.
    if (!start || !isAncestorOf(start))
        start = this;
    QWidget* w = start;
    do {
        w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    } while (w && w != start &&
             !(m_panel->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(this) &&
               w->isEnabled()));
    if (w && w != start)
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Reports the key as handled even when no other stop was found; otherwise Qt could carry the
    // search on outside the sheet.
    return true;
}
