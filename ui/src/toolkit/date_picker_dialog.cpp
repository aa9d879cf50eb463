/*
 * Lets the user pick one date from a calendar limited to a range. The calendar widget holds the
 * selection: showSelection() copies it into the label above whenever it changes, and ask() reads
 * it once the sheet has closed with Accepted. Confirming goes through the confirm button or
 * through activating a day in the calendar.
 */
#include "toolkit/date_picker_dialog.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QTableView>
#include <QTextCharFormat>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;

DatePickerDialog::DatePickerDialog(QWidget* context, const DateRequest& request)
    : ModalSheet(context, Kind::dialog)
    , m_help(new TextLabel(request.helpText, panel()))
    , m_selection(new TextLabel(panel()))
    , m_calendar(new QCalendarWidget(panel())) {
    setObjectName(u"datePickerDialog"_s);
    setAccessibleName(request.helpText);
    setMaximumPanelWidth(420);

    m_help->setObjectName(u"helpText"_s);
    ErpText::label().withColor(ErpThemeContext::erp().textMuted).applyTo(m_help);
    m_help->setVisible(!request.helpText.isEmpty());
    contentLayout()->addWidget(m_help);
    m_selection->setObjectName(u"selectedDateLabel"_s);
    m_selection->setFont(ErpText::titleMedium().font);
    contentLayout()->addWidget(m_selection);

    // An open end of the range gets a wide default, so the calendar has valid limits on both
    // sides.
    const QDate first = request.first.isValid() ? request.first : QDate(1900, 1, 1);
    const QDate last = request.last.isValid() ? request.last : QDate(2999, 12, 31);
    QDate start = request.initial.isValid() ? request.initial : QDate::currentDate();
    // Moves a start date outside the range to the nearest end: with a last day of 2024-06-30, a
    // start of 2024-07-05 becomes 2024-06-30. std::clamp needs first to be no later than last, so
    // a request must keep that order.
    start = std::clamp(start, first, last);

    m_calendar->setObjectName(u"calendar"_s);
    m_calendar->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    m_calendar->setFirstDayOfWeek(Qt::Monday);
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    // 一 二 三 … : seven columns fit a 360 pixel wide terminal.
    m_calendar->setHorizontalHeaderFormat(QCalendarWidget::SingleLetterDayNames);
    m_calendar->setFont(ErpText::font(14));
    m_calendar->setDateRange(first, last);
    m_calendar->setSelectedDate(start);
    // Its own minimum is sized for long month names and a desktop button font;
    // seven columns of day numbers need far less on a 360 pixel wide terminal.
    m_calendar->setMinimumSize(252, 280);
    // QCalendarWidget paints weekends red by default; this gives them the same colour as the other
    // days.
    QTextCharFormat weekend;
    weekend.setForeground(ErpThemeContext::theme().onSurface);
    m_calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    m_calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
    // The buttons and the table are Qt's own children, found by their internal object names. Those
    // names are no public interface, so each lookup is checked, and a missing child just keeps its
    // default look.
    if (auto* previous = m_calendar->findChild<QToolButton*>(u"qt_calendar_prevmonth"_s)) {
        previous->setIcon(erpIcon(u"chevron_left"_s, ErpThemeContext::theme().onSurface));
        previous->setAccessibleName(u"上个月"_s);
    }
    if (auto* next = m_calendar->findChild<QToolButton*>(u"qt_calendar_nextmonth"_s)) {
        next->setIcon(erpIcon(u"chevron_right"_s, ErpThemeContext::theme().onSurface));
        next->setAccessibleName(u"下个月"_s);
    }
    if (auto* days = m_calendar->findChild<QTableView*>(u"qt_calendar_calendarview"_s)) {
        // The table headers' padding of the style sheet would make seven columns too wide.
        days->horizontalHeader()->setMinimumSectionSize(24);
        days->verticalHeader()->setMinimumSectionSize(24);
    }
    contentLayout()->addWidget(m_calendar, 1);
    setInitialFocus(m_calendar);

    const auto actions = ConfirmDialog::addActions(this, u"取消"_s, u"确定"_s);
    m_cancel = actions.cancel;
    m_confirm = actions.confirm;
    connect(m_confirm, &ErpButton::clicked, this, &ModalSheet::accept);
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, &DatePickerDialog::showSelection);
    // Pressing Enter or double-clicking a day confirms straight away, without the confirm button.
    connect(m_calendar, &QCalendarWidget::activated, this, &ModalSheet::accept);
    // The start date was selected before the signal was connected, so the label needs this first
    // call.
    showSelection();
}

// Month and day carry no leading zero: 2024-05-01 reads 2024年5月1日 星期三.
void DatePickerDialog::showSelection() {
    m_selection->setText(QLocale(QLocale::Chinese, QLocale::China)
                             .toString(m_calendar->selectedDate(), u"yyyy年M月d日 dddd"_s));
}

QCoro::Task<std::optional<QDate>> DatePickerDialog::ask() {
    const int result = co_await run();
    // A cancelled dialog yields no date, even though the calendar still has one selected.
    if (result != Accepted)
        co_return std::nullopt;
    co_return m_calendar->selectedDate();
}
