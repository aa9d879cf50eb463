#pragma once

#include <QWidget>

#include <functional>

class IconLabel;
class PdaSecondaryButton;
class QLabel;

// The empty-list and load-error placeholder of the warehouse screens: a big
// grey icon, the message, and a retry button when there is something to retry.
class PdaEmptyState : public QWidget {
    Q_OBJECT
public:
    PdaEmptyState(const QString& message, const QString& icon, const QString& actionLabel = {},
                  std::function<void()> action = {}, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    // Null when no button is shown.
    PdaSecondaryButton* actionButton() const { return m_button; }

private:
    IconLabel* m_icon;
    QLabel* m_message;
    PdaSecondaryButton* m_button = nullptr;
};
