#pragma once

#include <QColor>
#include <QString>

#include <optional>

// What the home screen's status card says about offline work, worked out from
// the counters of the stocktake store and the offline queue.
struct HomeContextCard {
    enum class Icon { warehouse, error };

    QString headline;
    QString status;
    QColor statusColor;
    bool statusBold = false;
    Icon icon = Icon::warehouse;
    // The "同步" button, shown while anything waits (given-up operations included).
    bool showSync = false;

    static HomeContextCard from(const std::optional<QString>& warehouseName, int stocktakePending,
                                int queuePending, int queueFailed);
};
