/*
 * Sets the kit's outlined button to a fixed height of 56 and lets the caller choose between its
 * natural width and stretching.
 */
#include "controls/pda_secondary_button.h"

#include "tokens/typography.h"

using namespace Qt::StringLiterals;

PdaSecondaryButton::PdaSecondaryButton(const QString& label, std::function<void()> action,
                                       const QString& icon, bool stretch, QWidget* parent)
    : ErpButton(label, Variant::outlined, parent) {
    setFont(ErpText::font(16, 500));
    // An empty icon name means the refresh icon, so this button is never without one.
    setIconName(icon.isEmpty() ? u"refresh"_s : icon, 20);
    setFixedHeight(56);
    setSizePolicy(stretch ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAction(std::move(action));
}
