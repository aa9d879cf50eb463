#include "controls/pda_empty_state.h"

#include "controls/pda_secondary_button.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"

using namespace Qt::StringLiterals;

PdaEmptyState::PdaEmptyState(const QString& message, const QString& icon, const QString& actionLabel,
                             std::function<void()> action, QWidget* parent)
    : ErpEmptyState(message, icon, parent)
    , m_button(new PdaSecondaryButton(QString(), {}, {}, false)) {
    setPlainLook(64, QColor::fromRgba(0xFFBDBDBD));
    ElidedLabel* text = titleLabel();
    text->setObjectName(u"emptyMessage"_s);
    text->setFont(ErpText::font(16));
    setTextColor(text, QColor::fromRgba(0xFF757575));
    setActionButton(m_button);
    setAction(actionLabel, std::move(action));
}

PdaSecondaryButton* PdaEmptyState::actionButton() const {
    return isActionShown() ? m_button : nullptr;
}
