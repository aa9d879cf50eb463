#pragma once

#include "components/feedback.h"

#include <functional>

class ElidedLabel;
class PdaSecondaryButton;

// The empty-list and load-error placeholder of the warehouse screens: the kit's
// empty state in its plain look, with a big grey icon, the message, and an
// outlined retry button when there is something to retry.
class PdaEmptyState : public ErpEmptyState {
    Q_OBJECT
public:
    PdaEmptyState(const QString& message, const QString& icon, const QString& actionLabel = {},
                  std::function<void()> action = {}, QWidget* parent = nullptr);

    ElidedLabel* messageLabel() const { return titleLabel(); }
    // Null when no button is shown.
    PdaSecondaryButton* actionButton() const;

private:
    PdaSecondaryButton* m_button;
};
