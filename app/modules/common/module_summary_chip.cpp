/*
 * Fixes the chip's look at construction; text and colour go through setPill, the path setChip also
 * takes later.
 */
#include "modules/common/module_summary_chip.h"

#include "tokens/typography.h"

using namespace Qt::StringLiterals;

ModuleSummaryChip::ModuleSummaryChip(const QString& text, const QColor& color, QWidget* parent)
    : ErpStatusBadge(Look{ErpText::caption().withWeight(600).font, 24, QMargins(8, 0, 8, 0), 0.0}, parent) {
    setObjectName(u"summaryChip"_s);
    setPill(text, color);
}
