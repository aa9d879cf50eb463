/*
 * Adds icon actions to line edits and gives each a text, which serves as its name.
 */
#include "toolkit/line_edit_actions.h"

#include "tokens/theme.h"
#include "toolkit/icon.h"

#include <QAction>
#include <QLineEdit>

using namespace Qt::StringLiterals;

QAction* addLeadingIcon(QLineEdit* edit, const QString& iconName, const QString& name) {
    QAction* action =
        edit->addAction(erpIcon(iconName, ErpThemeContext::erp().textMuted), QLineEdit::LeadingPosition);
    action->setText(name);
    return action;
}

void enableClearButton(QLineEdit* edit) {
    // Qt creates the clear action here, so the lookup below has to come after it.
    edit->setClearButtonEnabled(true);
    // Qt's own name for the action it adds.
    if (auto* clear = edit->findChild<QAction*>(u"_q_qlineeditclearaction"_s))
        clear->setText(u"清除"_s);
}
