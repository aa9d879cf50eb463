#include "modules/products/product_manage_state.h"

#include "main/app_scope.h"
#include "modules/products/product_form_state.h"
#include "state/session.h"
#include "toolkit/screen_host.h"

using namespace Qt::StringLiterals;

ProductManageState::ProductManageState(const AppScope& scope, ScreenHost& host, QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_editing(*this, host) {}

QCoro::Task<void> ProductManageState::openForm(std::optional<ProductRow> product) {
    // Products belong to a store; the head-office view of all stores has none to put them in.
    const std::optional<ErpStore>& store = m_scope.session.currentStore();
    if (!store || store->id < 1) {
        m_host.toast(ToastKind::warning, u"请先切换到具体门店再维护商品"_s);
        co_return;
    }
    std::optional<ScreenAction> action = m_editing.start();
    if (!action)
        co_return;
    const bool creating = !product;
    // Owned by this frame: the form's save and category load run inside the wait below.
    ProductFormState form(m_scope.api, m_host, store->id, std::move(product));
    const bool saved = co_await m_host.askForm(form.request());
    if (!saved || !action->shown())
        co_return;
    m_host.toast(ToastKind::success, creating ? u"商品已创建"_s : u"商品已更新"_s);
    Q_EMIT productSaved();
}
