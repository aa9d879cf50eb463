/*
 * Fills the page once, in the constructor, with the caller's title and a fixed empty state.
 */
#include "screens/common/coming_soon_page.h"

#include "controls/pda_empty_state.h"

using namespace Qt::StringLiterals;

ComingSoonPage::ComingSoonPage(const QString& title, QWidget* parent)
    : Page(parent) {
    setObjectName(u"comingSoonPage"_s);
    setTitle(title);
    setBody(new PdaEmptyState(u"即将推出"_s, u"schedule"_s));
}
