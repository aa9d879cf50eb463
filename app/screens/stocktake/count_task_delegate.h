#pragma once

#include "screens/stocktake/task_list_screen_state.h"

#include "screens/common/card_delegate.h"

// Draws a pending count task as a card: a tinted icon, the name, the
// warehouse and date, and "开始". The whole card starts the task, so the
// button is drawn, not a widget of its own.
class CountTaskDelegate : public CardDelegate {
    Q_OBJECT
public:
    explicit CountTaskDelegate(const TaskListScreenState::Tasks& tasks, QObject* parent = nullptr);

    // Where "开始" is drawn in a row's rect.
    static QRect startButtonRect(const QRect& row);

protected:
    void paintContent(QPainter& painter, const QStyleOptionViewItem& option, const QRect& content,
                      int row) const override;
    int contentHeight() const override;
    int rowCount() const override;

private:
    const TaskListScreenState::Tasks& m_tasks;
};
