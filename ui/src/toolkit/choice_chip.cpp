/*
 * Sets up a checkable button marked by its "chip" property and held at its size hint in both
 * directions.
 */
#include "toolkit/choice_chip.h"

#include "tokens/typography.h"

ChoiceChip::ChoiceChip(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setProperty("chip", true);
    setCheckable(true);
    setAutoDefault(false);
    setCursor(Qt::PointingHandCursor);
    setFont(ErpText::caption().font);
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}
