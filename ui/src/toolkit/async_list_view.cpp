/*
 * Joins a paged model to a scrolling page that shows one of four states. Model signals lead to
 * render(), which picks the state, and row changes first pass through fitRows(), which makes the
 * rows view as tall as its content so that the outer scroll area does the scrolling. Scrolling,
 * range changes, resizes and the painted end entry lead to loadMoreAtEnd(), which measures what is
 * left below the visible part and asks the model for more. The answer comes back through the same
 * model signals. The constructor creates all three state widgets before render() takes effect.
 */
#include "toolkit/async_list_view.h"

#include "components/data_display.h"
#include "components/feedback.h"
#include "toolkit/circular_progress.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListView>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kDefaultSkeletonRows = 4;
constexpr int kDefaultSkeletonRowHeight = 72;
constexpr int kMoreEntryHeight = 48;
constexpr int kMoreProgressDiameter = 20;
} // namespace

// The entry after the rows while a later page exists: a small progress circle
// that asks for that page once it is drawn (once the clerk sees the end).
class AsyncListView::MoreEntry : public QWidget {
public:
    explicit MoreEntry(AsyncListView& owner)
        : m_owner(owner) {
        setObjectName(u"listMoreEntry"_s);
        setAccessibleName(u"加载中"_s);
        setFixedHeight(kMoreEntryHeight);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(new CircularProgress(kMoreProgressDiameter, 2), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        // Later: asking may change the list, which must not happen while it
        // paints. Through the rows' own measure of the end, since the entry may
        // be drawn once more where it stood before new rows pushed it down.
        QTimer::singleShot(0, &m_owner, [owner = &m_owner] { owner->loadMoreAtEnd(false); });
    }

private:
    AsyncListView& m_owner;
};

// The rows, as tall as all of them: the page around them scrolls.
class AsyncListView::RowsView : public QListView {
public:
    explicit RowsView(AsyncListView& owner)
        : m_owner(owner) {
        setObjectName(u"listRows"_s);
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Matches fitRows(), which multiplies the first row's height by the row count.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setMouseTracking(true);
    }

protected:
    // Return, Enter and Space report the current row just as a click does. The event is accepted
    // and kept from the base class; without a current row the keys take the usual path.
    void keyPressEvent(QKeyEvent* event) override {
        const bool activate =
            event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
        if (activate && currentIndex().isValid()) {
            Q_EMIT m_owner.rowActivated(currentIndex().row());
            event->accept();
            return;
        }
        QListView::keyPressEvent(event);
    }

    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
        QListView::currentChanged(current, previous);
        // Moving with the keys scrolls the page, not the rows' own viewport.
        if (current.isValid() && m_owner.m_pull->scrollArea()->widget()) {
            const QRect row = visualRect(current);
            const QPoint centre = viewport()->mapTo(m_owner.m_pull->scrollArea()->widget(), row.center());
            // The margin reaches from the row's centre past its edge: for a 72 pixel row it is 36
            // + 8 = 44, so the whole row and 8 pixels beyond it come into view.
            m_owner.m_pull->scrollArea()->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 8);
        }
    }

    void resizeEvent(QResizeEvent* event) override {
        QListView::resizeEvent(event);
        // Later: the scroll area takes the new height in after this.
        QTimer::singleShot(0, &m_owner, [owner = &m_owner] { owner->loadMoreAtEnd(false); });
    }

private:
    AsyncListView& m_owner;
};

AsyncListView::AsyncListView(PagedListModelBase& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_pull(new PullToRefresh(this))
    , m_column(nullptr)
    , m_states(nullptr)
    , m_rows(new RowsView(*this)) {
    setObjectName(u"asyncList"_s);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_pull);

    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(0, 0, 0, 0);
    auto* states = new QWidget;
    m_states = new QVBoxLayout(states);
    m_states->setContentsMargins(0, 0, 0, 0);
    m_states->setSpacing(0);
    m_states->addWidget(m_rows, 0, Qt::AlignTop);
    m_column->addWidget(states);
    // This stretch stays the last item of the column, since a header goes in at index 0; render()
    // relies on that when it addresses count() - 1.
    m_column->addStretch(1);
    m_statesBox = states;
    m_pull->setContent(content);

    m_rows->setModel(&m_model);
    // Each of these three calls ends in render(), which returns early until the skeleton, the
    // empty state and the error state all exist.
    setSkeleton(kDefaultSkeletonRows, kDefaultSkeletonRowHeight);
    setEmptyState(u"暂无数据"_s, u"inbox"_s);
    setErrorState(u"加载失败"_s, u"cloud_off"_s);

    // The guarded pointer turns a pull into a no-op if the model is already gone when the action
    // starts.
    m_pull->setRefreshAction([model = QPointer<PagedListModelBase>(&m_model)]() -> QCoro::Task<void> {
        if (model)
            co_await model->refresh();
    });
    connect(m_rows, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid())
            Q_EMIT rowActivated(index.row());
    });

    QScrollBar* bar = m_pull->scrollArea()->verticalScrollBar();
    // Only a moved scroll bar value counts as the clerk scrolling and may retry a failed page; a
    // range that changes with the content passes false.
    connect(bar, &QScrollBar::valueChanged, this, [this] { loadMoreAtEnd(true); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] { loadMoreAtEnd(false); });

    connect(&m_model, &PagedListModelBase::stateChanged, this, &AsyncListView::render);
    // Heights first, then the state, so that rows which become visible already have their full
    // height.
    const auto rowsChanged = [this] {
        fitRows();
        render();
    };
    connect(&m_model, &QAbstractItemModel::modelReset, this, rowsChanged);
    connect(&m_model, &QAbstractItemModel::layoutChanged, this, rowsChanged);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, rowsChanged);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, rowsChanged);
    fitRows();
    render();
}

// The old header goes through deleteLater(), so it may be replaced from within one of its own
// signal handlers. Null just removes it.
void AsyncListView::setHeader(QWidget* header) {
    if (m_header)
        m_header->deleteLater();
    m_header = header;
    if (header)
        m_column->insertWidget(0, header);
}

void AsyncListView::setLoadMoreDistance(int pixels) {
    m_loadMoreDistance = pixels;
}

void AsyncListView::setSkeletonOnEveryLoad(bool on) {
    m_skeletonOnEveryLoad = on;
    render();
}

void AsyncListView::setMoreEntry(bool on) {
    if (on == (m_more != nullptr))
        return;
    if (on) {
        m_more = new MoreEntry(*this);
        // Placed directly after the rows, whatever state widgets were added to the layout since.
        m_states->insertWidget(m_states->indexOf(m_rows) + 1, m_more);
    } else {
        delete m_more;
        m_more = nullptr;
    }
    render();
}

QWidget* AsyncListView::moreEntry() const {
    return m_more;
}

void AsyncListView::setContentMargins(const QMargins& margins) {
    m_column->setContentsMargins(margins);
}

void AsyncListView::setSpacing(int spacing) {
    m_column->setSpacing(spacing);
}

// A view does not own its delegate, so it is parented to the rows here. The previous one is
// deleted only if it also belonged to the rows; a delegate owned elsewhere is left alone. Its
// height may differ, so the rows are fitted again, now and whenever it reports a new size hint.
void AsyncListView::setDelegate(QAbstractItemDelegate* delegate) {
    QAbstractItemDelegate* old = m_rows->itemDelegate();
    delegate->setParent(m_rows);
    m_rows->setItemDelegate(delegate);
    if (old && old->parent() == m_rows)
        old->deleteLater();
    connect(delegate, &QAbstractItemDelegate::sizeHintChanged, this, &AsyncListView::fitRows);
    fitRows();
}

QListView* AsyncListView::listView() const {
    return m_rows;
}

void AsyncListView::setSkeleton(int rows, int rowHeight) {
    auto* skeleton = new ErpSkeleton(rows, rowHeight);
    skeleton->setObjectName(u"listSkeleton"_s);
    if (m_skeleton) {
        // replaceWidget() hands back the layout item of the old widget, which the caller must
        // delete; the widget itself is separate and needs its own delete.
        delete m_states->replaceWidget(m_skeleton, skeleton);
        delete m_skeleton;
    } else {
        m_states->addWidget(skeleton, 0, Qt::AlignTop);
    }
    m_skeleton = skeleton;
    render();
}

ErpEmptyState* AsyncListView::setEmptyState(const QString& title, const QString& iconName,
                                            const QString& description) {
    auto* empty = new ErpEmptyState(title, iconName);
    empty->setDescription(description);
    return setEmptyState(empty);
}

ErpEmptyState* AsyncListView::setErrorState(const QString& title, const QString& iconName) {
    auto* error = new ErpEmptyState(title, iconName);
    error->setAction(u"重试"_s, [this] { fireAndForget(m_model.refresh()); });
    replaceState(m_error, error, u"listError"_s);
    // Set before render(), which reads it to decide whether a failure's text goes into the
    // description or the title.
    m_failureAsTitle = false;
    render();
    return error;
}

ErpEmptyState* AsyncListView::setEmptyState(ErpEmptyState* state) {
    replaceState(m_empty, state, u"listEmpty"_s);
    render();
    return state;
}

ErpEmptyState* AsyncListView::setErrorState(ErpEmptyState* state) {
    replaceState(m_error, state, u"listError"_s);
    m_failureAsTitle = true;
    render();
    return state;
}

// Puts `state` where the slot's widget stood, or at the end of the layout when the slot is still
// empty, then deletes the old widget. The slot is a reference, so m_empty or m_error itself is
// updated. Callers run render() afterwards to set the new widget's visibility.
void AsyncListView::replaceState(ErpEmptyState*& slot, ErpEmptyState* state, const QString& objectName) {
    state->setObjectName(objectName);
    if (slot) {
        delete m_states->replaceWidget(slot, state);
        delete slot;
    } else {
        m_states->addWidget(state);
    }
    slot = state;
}

// Works out the state from the model and the state shown before, then sets the visibility of every
// part to match. Loading comes before an error, and an error before emptiness, so a retry after a
// failure shows the skeleton and not the old message.
void AsyncListView::render() {
    if (!m_skeleton || !m_empty || !m_error)
        return; // still being built
    Shown next = Shown::Rows;
    if (m_model.loading())
        // A refresh keeps the rows in view; only a list without rows waits on the skeleton.
        next = !m_skeletonOnEveryLoad && m_shown == Shown::Rows && m_model.rowCount() > 0 ? Shown::Rows
                                                                                          : Shown::Skeleton;
    else if (m_model.error())
        next = Shown::Error;
    else if (m_model.rowCount() == 0)
        next = Shown::Empty;
    m_shown = next;
    // Error is chosen only when error() holds a text, so reading it here is valid.
    if (next == Shown::Error) {
        if (m_failureAsTitle)
            m_error->setTitle(*m_model.error());
        else
            m_error->setDescription(*m_model.error());
    }
    m_skeleton->setVisible(next == Shown::Skeleton);
    m_error->setVisible(next == Shown::Error);
    m_empty->setVisible(next == Shown::Empty);
    m_rows->setVisible(next == Shown::Rows);
    // Hidden, the entry is not painted and so asks for nothing.
    if (m_more)
        m_more->setVisible(next == Shown::Rows && m_model.paging().hasNextPage());
    // An empty or error state takes the room below the header; rows and
    // skeleton sit at the top of it.
    const bool fill = next == Shown::Empty || next == Shown::Error;
    // Exactly one of the two takes the spare height: the states box for an empty or error state,
    // the closing stretch otherwise.
    m_column->setStretchFactor(m_statesBox, fill ? 1 : 0);
    m_column->setStretch(m_column->count() - 1, fill ? 0 : 1);

    // A failed next page is said once; the rows stay and scrolling asks again.
    const bool moreFailed = m_model.moreError().has_value();
    // Reports only the change from no failure to failure. Further renders with the same failure
    // stay quiet, and m_moreFailed falls back once the model clears it, so a later failure is
    // announced again.
    if (moreFailed && !m_moreFailed)
        ErpToast::error(this, *m_model.moreError());
    m_moreFailed = moreFailed;
}

// Thirty rows of 72 pixels give a height of 2160. An empty model gives 0, without asking for the
// size of a row that does not exist.
void AsyncListView::fitRows() {
    const int rows = m_model.rowCount();
    m_rows->setFixedHeight(rows > 0 ? rows * m_rows->sizeHintForRow(0) : 0);
}

// Does nothing unless rows are shown and the view is visible, so a list on a hidden page does not
// fetch further pages.
void AsyncListView::loadMoreAtEnd(bool scrolled) {
    if (m_shown != Shown::Rows || !isVisible() || m_model.rowCount() == 0)
        return;
    // The end is near: fewer than the distance (by default, one row) of rows
    // remain below the visible part. Measured on the rows, not the scroll bar: right after rows arrive the
    // bar still has the old range, and the end would seem near.
    QScrollArea* area = m_pull->scrollArea();
    const int rowsBottom = m_rows->mapTo(area->viewport(), QPoint(0, m_rows->height())).y();
    const int remaining = rowsBottom - area->viewport()->height();
    // With the rows ending at 700 in a 640 high viewport, 60 pixels remain. By default a 72 pixel
    // row lets the request through, as 60 is not more than 72. A set distance of 60 does not,
    // since fewer than 60 must remain.
    if (m_loadMoreDistance > 0 ? remaining >= m_loadMoreDistance : remaining > m_rows->sizeHintForRow(0))
        return;
    // A failed page is asked for again by this path only when the clerk scrolls, and not while a
    // request is still running.
    const bool retry = scrolled && m_model.moreError() && !m_model.loadingMore();
    if (m_model.canLoadMore() || retry)
        fireAndForget(m_model.loadMore());
}
