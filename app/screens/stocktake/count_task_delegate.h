#pragma once

#include "screens/stocktake/task_list_screen_state.h"

#include <QStyledItemDelegate>

// Draws a pending count task as a card: a tinted icon, the name, the
// warehouse and date, and "开始". The whole card starts the task, so the
// button is drawn, not a widget of its own.
class CountTaskDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit CountTaskDelegate(const TaskListScreenState::Tasks& tasks, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card within a row's rect (the rest is the gap to the next card),
    // and where "开始" is drawn in it.
    static QRect cardRect(const QRect& row);
    static QRect startButtonRect(const QRect& row);

private:
    const TaskListScreenState::Tasks& m_tasks;
};
