/*
 * Lays out a screen as app bar, body and bottom bar, with a button floating over them, and answers
 * the requests of its screen state with dialogs, toasts and further pages. Sheets register through
 * trackSheet(), which lets the back action find the open one and markClosed() release them all.
 * Closing goes through the navigator when there is one, otherwise through closeRequested. m_closed
 * is set once and never cleared; from then on toasts and new pages are refused.
 */
#include "toolkit/page.h"

#include "toolkit/app_bar.h"
#include "toolkit/choice_sheet.h"
#include "toolkit/confirm_dialog.h"
#include "toolkit/date_picker_dialog.h"
#include "toolkit/form_dialog.h"
#include "toolkit/icon_button.h"
#include "toolkit/modal_sheet.h"
#include "toolkit/navigator.h"
#include "toolkit/quantity_dialog.h"
#include "toolkit/text_prompt_dialog.h"
#include "toolkit/toast.h"

#include <QAbstractButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

Page::Page(QWidget* parent)
    : QWidget(parent)
    , m_appBar(new AppBar(this))
    , m_layout(new QVBoxLayout(this))
    , m_body(new QWidget(this)) {
    setAttribute(Qt::WA_StyledBackground);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_appBar);
    m_layout->addWidget(m_body, 1);
    // The lambda calls the virtual requestBack(), so the app bar's button honours an override.
    connect(m_appBar, &AppBar::backRequested, this, [this] { requestBack(); });
}

Page::~Page() {
    markClosed();
    // Still set only when the page is deleted while on the stack. The navigator clears it before
    // deleting a page itself, so finished is not emitted twice.
    if (m_navigator) {
        m_navigator->forget(this);
        if (m_result)
            Q_EMIT m_result->finished(QVariant());
    }
}

Page* Page::of(const QWidget* widget) {
    for (auto* w = widget; w; w = w->parentWidget()) {
        if (auto* page = qobject_cast<Page*>(const_cast<QWidget*>(w)))
            return page;
    }
    return nullptr;
}

void Page::setTitle(const QString& title) {
    m_appBar->setTitle(title);
    setAccessibleName(title);
}

void Page::setSubtitle(const QString& subtitle) {
    m_appBar->setSubtitle(subtitle);
}

IconButton* Page::addAction(const QString& iconName, const QString& tooltip, const QString& objectName) {
    return m_appBar->addAction(iconName, tooltip, objectName);
}

void Page::setBody(QWidget* body) {
    // Going on with the same widget would delete the body that is being set.
    if (body == m_body)
        return;
    delete m_body;
    // An empty widget stands in for null, so m_body stays usable and the stretch keeps the bottom
    // bar down.
    m_body = body ? body : new QWidget;
    m_body->setParent(this);
    // Index 1 lies between the app bar and the bottom bar.
    m_layout->insertWidget(1, m_body, 1);
    m_body->show();
    if (m_fab)
        m_fab->raise();
}

void Page::setBottomBar(QWidget* content) {
    // The old content is a child of the bar and is deleted with it.
    delete m_bottomBar;
    m_bottomBar = nullptr;
    if (content) {
        m_bottomBar = new QWidget(this);
        m_bottomBar->setObjectName(u"bottomBar"_s);
        m_bottomBar->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QVBoxLayout(m_bottomBar);
        row->setContentsMargins(16, 12, 16, 12);
        row->addWidget(content);
        m_layout->addWidget(m_bottomBar);
    }
    placeFab();
}

void Page::setFloatingActionButton(QAbstractButton* button) {
    if (m_fab && m_fab != button)
        delete m_fab;
    m_fab = button;
    if (m_fab) {
        m_fab->setParent(this);
        m_fab->show();
        m_fab->raise();
        placeFab();
    }
}

void Page::placeFab() {
    if (!m_fab)
        return;
    const QSize size = m_fab->sizeHint().expandedTo(m_fab->minimumSize());
    // Uses the size hint, as the layout may not have given a new bar its height yet. On a 400 x
    // 800 page with a bar of 80, a 56 x 56 button lands at x = 400 - 16 - 56 = 328, y = 800 - 80 -
    // 16 - 56 = 648.
    const int bottom = m_bottomBar ? m_bottomBar->sizeHint().height() : 0;
    m_fab->setGeometry(width() - 16 - size.width(), height() - bottom - 16 - size.height(), size.width(),
                       size.height());
    m_fab->raise();
}

void Page::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFab();
}

ModalSheet* Page::openSheet() const {
    // Newest first, so of several open sheets the one opened last is found.
    for (auto it = m_sheets.rbegin(); it != m_sheets.rend(); ++it) {
        if (*it && (*it)->isOpen())
            return *it;
    }
    return nullptr;
}

void Page::trackSheet(ModalSheet* sheet) {
    // Drops the entries of deleted sheets, so the list does not grow with each one opened.
    m_sheets.removeAll(nullptr);
    m_sheets.append(sheet);
}

void Page::markClosed() {
    // Set before the sheets are released: a coroutine resumed by detach() must already see
    // isShown() as false.
    m_closed = true;
    // Works on a copy, since resumed code may change m_sheets, and through QPointers, since it may
    // delete a sheet further on. A second call finds the list empty.
    const auto sheets = m_sheets;
    m_sheets.clear();
    for (const QPointer<ModalSheet>& sheet : sheets) {
        if (sheet)
            sheet->detach();
    }
}

void Page::toast(ToastKind kind, const QString& message) {
    if (!isShown())
        return;
    Toast::show(m_navigator ? static_cast<QWidget*>(m_navigator) : this, kind, message);
}

void Page::snack(const QString& message, int durationMs) {
    if (!isShown())
        return;
    Toast::showMessage(m_navigator ? static_cast<QWidget*>(m_navigator) : this, message, durationMs);
}

QCoro::Task<bool> Page::confirm(ConfirmRequest request) {
    // The frame of this coroutine owns the dialog until the answer is in; the other questions
    // below work the same way.
    auto dialog = std::make_unique<ConfirmDialog>(this, request);
    co_return co_await dialog->ask();
}

QCoro::Task<std::optional<double>> Page::askQuantity(QuantityRequest request) {
    auto dialog = std::make_unique<QuantityDialog>(this, request);
    co_return co_await dialog->ask();
}

QCoro::Task<std::optional<QString>> Page::askText(TextRequest request) {
    auto dialog = std::make_unique<TextPromptDialog>(this, request);
    co_return co_await dialog->ask();
}

QCoro::Task<std::optional<QDate>> Page::pickDate(DateRequest request) {
    auto dialog = std::make_unique<DatePickerDialog>(this, request);
    co_return co_await dialog->ask();
}

QCoro::Task<std::optional<int>> Page::choose(ChoiceRequest request) {
    auto sheet = std::make_unique<ChoiceSheet>(this, request);
    co_return co_await sheet->ask();
}

QCoro::Task<bool> Page::askForm(FormRequest request) {
    auto dialog = std::make_unique<FormDialog>(this, std::move(request));
    co_return co_await dialog->ask();
}

QCoro::Task<QVariant> Page::openPage(PageFactory factory) {
    const QPointer<Navigator> navigator = m_navigator;
    // Checked before the factory runs, so a closed page builds nothing.
    if (!isShown() || !navigator || !factory)
        co_return QVariant();
    auto page = factory();
    if (!page)
        co_return QVariant();
    co_return co_await navigator->push(std::move(page));
}

void Page::closeScreen(const QVariant& result) {
    if (m_closed)
        return;
    if (m_navigator) {
        // The navigator refuses the bottom page, which then stays open with m_closed still false.
        m_navigator->close(this, result);
        return;
    }
    markClosed();
    Q_EMIT closeRequested(result);
}

void Page::requestBack() {
    closeScreen();
}
