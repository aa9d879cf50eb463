#pragma once

#include <QMargins>
#include <QWidget>

class ErpEmptyState;
class ErpSkeleton;
class PagedListModelBase;
class PullToRefresh;
class QAbstractItemDelegate;
class QListView;
class QVBoxLayout;

// Shows a PagedListModel: a skeleton while the first page loads, why it
// failed with "重试", the screen's empty state, or the rows drawn by the
// screen's delegate; all inside pull-to-refresh (a pull refreshes the model).
// The next page is loaded once the end of the rows is scrolled into view.
//
// The rows do not scroll on their own: the list is as tall as its rows and
// scrolls with the header above it, so that a pull anywhere refreshes and a
// page's banner and actions move out of the way like the rows do.
class AsyncListView : public QWidget {
    Q_OBJECT
public:
    enum class Shown { Skeleton, Error, Empty, Rows };

    // `model` outlives the view (the screen's state owns it).
    explicit AsyncListView(PagedListModelBase& model, QWidget* parent = nullptr);

    // Scrolls above the rows (a banner, actions, a heading); taken over.
    void setHeader(QWidget* header);
    // Around the header and the rows, and between the header and the rows.
    void setContentMargins(const QMargins& margins);
    void setSpacing(int spacing);
    // Draws the rows; taken over. Every row is as tall as the delegate says
    // the first one is.
    void setDelegate(QAbstractItemDelegate* delegate);
    void setSkeleton(int rows, int rowHeight);
    // The states the screen words; it may adjust them further (compact, height).
    ErpEmptyState* setEmptyState(const QString& title, const QString& iconName,
                                 const QString& description = {});
    // The failure's text is its description; its "重试" refreshes the model.
    ErpEmptyState* setErrorState(const QString& title, const QString& iconName);
    // A state the screen built in a look of its own, in place of the kit's;
    // taken over. Its action is the one the screen gave it (a screen showing
    // several lists may retry all of them).
    ErpEmptyState* setEmptyState(ErpEmptyState* state);
    // The same for a failure, whose text becomes the state's message (its title).
    ErpEmptyState* setErrorState(ErpEmptyState* state);

    // The next page is asked for once fewer than `pixels` of rows remain to scroll;
    // 0 (the default): once the last row is within one row of the visible part.
    void setLoadMoreDistance(int pixels);
    // Every first-page load shows the skeleton, also over rows already shown
    // (a new search); by default a refresh keeps the rows in view.
    void setSkeletonOnEveryLoad(bool on);
    // While a later page exists, one more entry after the rows shows a small
    // progress circle and asks for that page as soon as it is drawn.
    void setMoreEntry(bool on);

    Shown shown() const { return m_shown; }
    QListView* listView() const;
    PullToRefresh* pullToRefresh() const { return m_pull; }
    ErpSkeleton* skeleton() const { return m_skeleton; }
    ErpEmptyState* emptyState() const { return m_empty; }
    ErpEmptyState* errorState() const { return m_error; }
    // Null unless setMoreEntry() was turned on.
    QWidget* moreEntry() const;

Q_SIGNALS:
    // A row was tapped, or Enter pressed on the current row.
    void rowActivated(int row);

private:
    class RowsView;
    class MoreEntry;

    void replaceState(ErpEmptyState*& slot, ErpEmptyState* state, const QString& objectName);
    void render();
    void fitRows();
    // `scrolled`: the clerk moved the list, which also asks again for a next
    // page that failed.
    void loadMoreAtEnd(bool scrolled);

    PagedListModelBase& m_model;
    PullToRefresh* m_pull;
    QVBoxLayout* m_column;
    QWidget* m_statesBox = nullptr;
    QVBoxLayout* m_states;
    QWidget* m_header = nullptr;
    RowsView* m_rows;
    ErpSkeleton* m_skeleton = nullptr;
    ErpEmptyState* m_empty = nullptr;
    ErpEmptyState* m_error = nullptr;
    MoreEntry* m_more = nullptr;
    int m_loadMoreDistance = 0;
    bool m_skeletonOnEveryLoad = false;
    Shown m_shown = Shown::Skeleton;
    bool m_moreFailed = false;
    bool m_failureAsTitle = false;
};
