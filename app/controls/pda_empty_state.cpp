/*
 * Dresses the kit's empty state in fixed greys and sizes and hands it an outlined button for the
 * optional action.
 */
#include "controls/pda_empty_state.h"

#include "controls/pda_secondary_button.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"

using namespace Qt::StringLiterals;

PdaEmptyState::PdaEmptyState(const QString& message, const QString& icon, const QString& actionLabel,
                             std::function<void()> action, QWidget* parent)
    : ErpEmptyState(
          message, icon,
          PlainLook{64, QColor::fromRgba(0xFFBDBDBD), ErpText::font(16), QColor::fromRgba(0xFF757575)},
          parent)
    , m_button(new PdaSecondaryButton(QString(), {}, {}, false)) {
    titleLabel()->setObjectName(u"emptyMessage"_s);
    setActionButton(m_button);
    // The button starts out blank; its label and action arrive here, so it must already have been
    // handed over.
    setAction(actionLabel, std::move(action));
}

PdaSecondaryButton* PdaEmptyState::actionButton() const {
    // The button exists even when it is not shown, hence the check.
    return isActionShown() ? m_button : nullptr;
}
