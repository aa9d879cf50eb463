/*
 * Puts shared screen parts on one page inside a Navigator and takes a screenshot of each, with no
 * main window or service involved. The page's body is replaced for the skeleton and the empty
 * state, and the two dialogs then open over the latter. Each dialog is closed and seen to be gone
 * before the code moves on, because openSheet() is the only sign used to tell whether one is
 * showing.
 */
#include "component_gallery.h"

#include "tour_support.h"

#include "components/data_display.h"
#include "controls/pda_dialogs.h"
#include "controls/pda_empty_state.h"
#include "tokens/theme.h"
#include "toolkit/navigator.h"
#include "toolkit/page.h"
#include "util/fire_and_forget.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace tour {

namespace {

QWidget* skeletonBody() {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->addWidget(new ErpSkeleton(6, 72));
    // The stretch takes the spare height, so the skeleton stays at the top of the page.
    column->addStretch(1);
    return body;
}

} // namespace

bool showTheComponents(const QDir& out) {
    // This copy of the screen code has its own theme; the application's is
    // installed inside its library.
    ErpThemeContext::install(ErpTheme::light());

    Navigator navigator;
    navigator.resize(360, 640);
    auto owned = std::make_unique<Page>();
    // The plain pointer is taken before the move, since owned is null afterwards; the navigator
    // has to outlive its use.
    Page* page = owned.get();
    page->setTitle(u"盘点任务"_s);
    page->setSubtitle(u"人民路店"_s);
    navigator.setRoot(std::move(owned));
    navigator.show();

    page->setBody(skeletonBody());
    bool ok = shoot(navigator, out, u"90-parts-loading-skeleton"_s);

    page->setBody(new PdaEmptyState(u"暂无盘点任务"_s, u"inventory_2"_s, u"刷新"_s, [] {}));
    ok &= shoot(navigator, out, u"91-parts-empty-state"_s);

    // Nobody answers the dialog, so its task is started without waiting for a result; awaiting it
    // here would stop the walk.
    fireAndForget(pdaConfirm(page, u"提交盘点"_s,
                             u"共 128 个商品，其中 6 个有差异。提交后不能再修改，确认提交？"_s, u"提交"_s));
    ok &= waitUntil([&] { return page->openSheet() != nullptr; });
    ok &= shoot(navigator, out, u"92-parts-confirm-dialog"_s);
    navigator.back();
    ok &= waitUntil([&] { return page->openSheet() == nullptr; });

    fireAndForget(pdaAskQuantity(page, u"农夫山泉饮用天然水 550ml"_s, u"修改数量"_s, u"瓶"_s, 24, 48.0));
    ok &= waitUntil([&] { return page->openSheet() != nullptr; });
    ok &= shoot(navigator, out, u"93-parts-quantity-prompt"_s);
    navigator.back();
    ok &= waitUntil([&] { return page->openSheet() == nullptr; });
    return ok;
}

} // namespace tour
