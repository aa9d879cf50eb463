#include "controls/pda_dialogs.h"

#include "toolkit/page.h"

// Both go through the page the context stands on: the page takes its open
// sheets down with it when it closes, so an awaited dialog never outlives it.
// Outside any page there is nobody to ask, and the answer is "no".

QCoro::Task<bool> pdaConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                             bool danger) {
    Page* page = Page::of(context);
    if (!page)
        co_return false;
    ConfirmRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmLabel = std::move(confirmLabel);
    request.danger = danger;
    co_return co_await page->confirm(std::move(request));
}

QCoro::Task<std::optional<double>> pdaAskQuantity(QWidget* context, QString itemName, QString title,
                                                  QString unit, double initial, std::optional<double> max) {
    Page* page = Page::of(context);
    if (!page)
        co_return std::nullopt;
    QuantityRequest request;
    request.itemName = std::move(itemName);
    request.title = std::move(title);
    request.unit = std::move(unit);
    request.initial = initial;
    request.max = max;
    co_return co_await page->askQuantity(std::move(request));
}
