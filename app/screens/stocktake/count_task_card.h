#pragma once

#include "screens/stocktake/task_list_screen_state.h"

#include <QFrame>

class ErpButton;

// One pending count task: name, warehouse and date, and "开始". A tap on the
// card or the button starts the task.
class CountTaskCard : public QFrame {
    Q_OBJECT
public:
    explicit CountTaskCard(const CountTaskSummary& task, QWidget* parent = nullptr);

    QString metaText() const { return m_meta; }
    ErpButton* startButton() const { return m_start; }

Q_SIGNALS:
    void startRequested();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_meta;
    ErpButton* m_start;
};
