/*
 * Builds the two-button row and returns plain pointers into it. The layout makes both buttons
 * children of `bar`, so whoever deletes the bar deletes them too.
 */
#include "screens/common/save_complete_bar.h"

#include "controls/pda_primary_button.h"
#include "controls/pda_secondary_button.h"

#include <QHBoxLayout>

using namespace Qt::StringLiterals;

SaveCompleteBar SaveCompleteBar::build(const QString& completeLabel, const QString& completeIcon,
                                       std::function<void()> onSave, std::function<void()> onComplete) {
    SaveCompleteBar made;
    // Has no parent yet: the caller must place it in a page or delete it.
    made.bar = new QWidget;
    auto* row = new QHBoxLayout(made.bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    made.save = new PdaSecondaryButton(u"保存"_s, std::move(onSave), u"save"_s, true);
    made.save->setObjectName(u"saveButton"_s);
    made.complete = new PdaPrimaryButton(completeLabel, std::move(onComplete), completeIcon);
    made.complete->setObjectName(u"completeButton"_s);
    made.save->setFocusPolicy(Qt::NoFocus);
    made.complete->setFocusPolicy(Qt::NoFocus);
    // In a bar 312 wide, 300 remain after the spacing: 100 here and 200 for the other button.
    row->addWidget(made.save, 1);
    row->addWidget(made.complete, 2);
    return made;
}
