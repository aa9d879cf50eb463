#pragma once

#include <QCoroTask>
#include <QWidget>

#include <functional>

class CircularProgress;
class QScrollArea;

// A vertically scrolling area that refreshes when pulled down past its top
// (or on F5): an indicator follows the pull and spins while the action runs.
class PullToRefresh : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<void>()>;

    explicit PullToRefresh(QWidget* parent = nullptr);
    ~PullToRefresh() override;

    QScrollArea* scrollArea() const { return m_area; }
    // The scrolled content; it is resized to the area's width.
    void setContent(QWidget* content);
    void setRefreshAction(Action action) { m_action = std::move(action); }
    // Runs the action with the indicator spinning; does nothing while one runs.
    QCoro::Task<void> refresh();
    bool isRefreshing() const { return m_refreshing; }
    // The pull, in pixels, from which letting go refreshes.
    static constexpr int kThreshold = 72;

Q_SIGNALS:
    void refreshStarted();
    void refreshFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setPull(qreal pull);
    void placeIndicator();
    bool atTop() const;

    QScrollArea* m_area;
    QWidget* m_indicator;
    CircularProgress* m_ring;
    Action m_action;
    qreal m_pull = 0;
    qreal m_startY = 0;
    bool m_tracking = false;
    bool m_pulling = false;
    bool m_refreshing = false;
};
