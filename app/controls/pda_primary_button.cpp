#include "controls/pda_primary_button.h"

#include "tokens/typography.h"

PdaPrimaryButton::PdaPrimaryButton(const QString& label, std::function<void()> action, const QString& icon,
                                   bool busy, const QColor& fill, QWidget* parent)
    : ErpButton(label, Variant::Filled, parent)
    , m_action(std::move(action)) {
    setFont(ErpText::font(17, 600));
    setIconName(icon, 22);
    setFixedHeight(56);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (fill.isValid())
        setFillColor(fill);
    connect(this, &ErpButton::clicked, this, [this] {
        if (m_action && !isBusy())
            m_action();
    });
    setBusy(busy);
    refreshEnabled();
}

void PdaPrimaryButton::setAction(std::function<void()> action) {
    m_action = std::move(action);
    refreshEnabled();
}

void PdaPrimaryButton::setBusy(bool busy) {
    ErpButton::setBusy(busy);
    refreshEnabled();
}

void PdaPrimaryButton::refreshEnabled() {
    setEnabled(m_action && !isBusy());
}
