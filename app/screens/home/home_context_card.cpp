#include "screens/home/home_context_card.h"

using namespace Qt::StringLiterals;

HomeContextCard HomeContextCard::from(const std::optional<QString>& warehouseName, int stocktakePending,
                                      int queuePending, int queueFailed) {
    HomeContextCard card;
    card.headline = warehouseName.value_or(u"未选择仓库"_s);
    // Given-up operations stay in the queue, so they count as waiting too and
    // keep the button available for another try.
    const int waiting = stocktakePending + queuePending;
    if (queueFailed >= 1) {
        card.status = QString::number(queueFailed) + u" 条同步失败，需人工处理"_s;
        card.statusColor = QColor::fromRgba(0xFFD32F2F);
        card.icon = Icon::error;
    } else if (waiting < 1) {
        card.status = u"数据已全部同步"_s;
        card.statusColor = QColor::fromRgba(0xFF388E3C);
    } else {
        card.status = QString::number(waiting) + u" 条离线数据待同步"_s;
        card.statusColor = QColor::fromRgba(0xFFEF6C00);
    }
    card.statusBold = waiting >= 1;
    card.showSync = waiting >= 1;
    return card;
}
