#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

#include <optional>

class ErpButton;
class NumberEdit;
class QLabel;

// Asks for one number. Text that is not a number keeps the dialog open without
// a word; the upper limit is shown, never enforced.
class QuantityDialog : public ModalSheet {
    Q_OBJECT
public:
    QuantityDialog(QWidget* context, const QuantityRequest& request);

    QCoro::Task<std::optional<double>> ask();

    NumberEdit* edit() const { return m_edit; }
    ErpButton* confirmButton() const { return m_confirm; }
    ErpButton* cancelButton() const { return m_cancel; }
    QLabel* maxLabel() const { return m_max; }

private:
    void submit();

    QLabel* m_item;
    QLabel* m_max;
    NumberEdit* m_edit;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_confirm = nullptr;
    std::optional<double> m_value;
};
