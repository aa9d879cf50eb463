#pragma once

#include "toolkit/modal_sheet.h"
#include "toolkit/screen_host.h"

#include <optional>

class ErpButton;
class QCalendarWidget;
class QLabel;

// A calendar limited to a range of dates, under a help text and the chosen date.
class DatePickerDialog : public ModalSheet {
    Q_OBJECT
public:
    DatePickerDialog(QWidget* context, const DateRequest& request);

    QCoro::Task<std::optional<QDate>> ask();

    QCalendarWidget* calendar() const { return m_calendar; }
    ErpButton* confirmButton() const { return m_confirm; }
    ErpButton* cancelButton() const { return m_cancel; }

private:
    void showSelection();

    QLabel* m_help;
    QLabel* m_selection;
    QCalendarWidget* m_calendar;
    ErpButton* m_cancel = nullptr;
    ErpButton* m_confirm = nullptr;
};
