#pragma once

#include "components/data_display.h"

// A figure of a module's summary ("合计 120 件"): its text in its colour on
// a faint tint of it. The kit's status pill in a flat, quieter look.
class ModuleSummaryChip : public ErpStatusBadge {
    Q_OBJECT
public:
    ModuleSummaryChip(const QString& text, const QColor& color, QWidget* parent = nullptr);

    void setChip(const QString& text, const QColor& color) { setPill(text, color); }
};
