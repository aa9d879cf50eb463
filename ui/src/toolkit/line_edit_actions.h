#pragma once

#include <QString>

class QAction;
class QLineEdit;

// A line edit draws each of its actions as a small button of its own, which
// the accessibility layer lists; these add them with a name, not blank.

// A decorative icon (muted) at the start of `edit`, named after what the box
// is for ("扫码", "搜索").
QAction* addLeadingIcon(QLineEdit* edit, const QString& iconName, const QString& name);

// The line edit's own clear button, named "清除".
void enableClearButton(QLineEdit* edit);
