#pragma once

#include <QString>

#include <functional>

class PdaPrimaryButton;
class PdaSecondaryButton;
class QWidget;

// The bottom bar of a document being worked on: "保存" and, twice as wide,
// the step that finishes it. Neither button takes the focus from the scan input.
struct SaveCompleteBar {
    QWidget* bar = nullptr;
    PdaSecondaryButton* save = nullptr;
    PdaPrimaryButton* complete = nullptr;

    static SaveCompleteBar build(const QString& completeLabel, const QString& completeIcon,
                                 std::function<void()> onSave, std::function<void()> onComplete);
};
