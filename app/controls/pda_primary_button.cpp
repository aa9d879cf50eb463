/*
 * Sets the kit's filled button to a fixed height of 56 and a width that grows with its layout.
 */
#include "controls/pda_primary_button.h"

#include "tokens/typography.h"

PdaPrimaryButton::PdaPrimaryButton(const QString& label, std::function<void()> action, const QString& icon,
                                   bool busy, const QColor& fill, QWidget* parent)
    : ErpButton(label, Variant::filled, parent) {
    setFont(ErpText::font(17, 600));
    setIconName(icon, 22);
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The default colour is invalid and leaves the variant's own fill in place.
    if (fill.isValid())
        setFillColor(fill);
    setAction(std::move(action));
    setBusy(busy);
}
