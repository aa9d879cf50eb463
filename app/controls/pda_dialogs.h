#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// A yes/no question over the page `context` stands on (no page: false): true only when the
// confirm button is pressed; "取消", a tap outside or the back action give false.
QCoro::Task<bool> pdaConfirm(QWidget* context, QString title, QString message, QString confirmLabel,
                             bool danger = false);

// A number for one item, or nothing when the dialog is closed without one.
// `max` is shown under the item name and never enforced.
QCoro::Task<std::optional<double>> pdaAskQuantity(QWidget* context, QString itemName, QString title,
                                                  QString unit, double initial,
                                                  std::optional<double> max = std::nullopt);
