#include "controls/pda_dialogs.h"

#include "toolkit/confirm_dialog.h"
#include "toolkit/quantity_dialog.h"

#include <memory>

QCoro::Task<bool> pdaConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                             bool danger) {
    ConfirmRequest request;
    request.title = std::move(title);
    request.message = std::move(message);
    request.confirmLabel = std::move(confirmLabel);
    request.danger = danger;
    auto dialog = std::make_unique<ConfirmDialog>(context, request);
    co_return co_await dialog->ask();
}

QCoro::Task<std::optional<double>> pdaAskQuantity(QWidget* context, QString itemName, QString title,
                                                  QString unit, double initial, std::optional<double> max) {
    QuantityRequest request;
    request.itemName = std::move(itemName);
    request.title = std::move(title);
    request.unit = std::move(unit);
    request.initial = initial;
    request.max = max;
    auto dialog = std::make_unique<QuantityDialog>(context, request);
    co_return co_await dialog->ask();
}
