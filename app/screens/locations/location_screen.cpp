/*
 * Builds the page for managing locations: a scan panel with a status line, the list of cards and a
 * floating button for a new location. Taps, scans and pulls start coroutines on the state object,
 * and the list reads its rows from the state's model. The status text comes back through the
 * changed signal, which runs render().
 */
#include "screens/locations/location_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_scan_field.h"
#include "screens/locations/location_delegate.h"
#include "screens/printer/printer_setting_screen.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/async_list_view.h"
#include "toolkit/button.h"
#include "toolkit/card.h"
#include "toolkit/icon_button.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 5;
constexpr int kSkeletonRowHeight = 64;
} // namespace

LocationScreen::LocationScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new LocationScreenState(
          scope, *this, [scope] { return std::make_unique<PrinterSettingScreen>(scope); }, this)) {
    setObjectName(u"locationScreen"_s);
    setTitle(u"库位管理"_s);
    IconButton* settings = addAction(u"print"_s, u"打印设置"_s, u"printerSettingsButton"_s);
    connect(settings, &QAbstractButton::clicked, this,
            [this] { fireAndForget(m_state->openPrinterSettings()); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* panel = new Card;
    panel->setObjectName(u"scanPanel"_s);
    panel->setTint(ErpThemeContext::theme().primary, 0.06, 0);
    panel->contentLayout()->setSpacing(6);
    m_scan = new PdaScanField(
        scope.messenger, [this](const QString& code) { fireAndForget(m_state->onScan(code)); },
        u"扫描库位条码（未绑定的会自动新建）"_s);
    m_scan->setFeedback(&scope.feedback);
    panel->contentLayout()->addWidget(m_scan);
    m_status = new TextLabel;
    m_status->setObjectName(u"scanStatus"_s);
    m_status->setFont(ErpText::font(13));
    m_status->setWordWrap(true);
    setTextColor(m_status, ErpThemeContext::erp().textSubtle);
    panel->contentLayout()->addWidget(m_status);
    auto* panelRow = new QVBoxLayout;
    panelRow->setContentsMargins(16, 12, 16, 0);
    panelRow->addWidget(panel);
    column->addLayout(panelRow);

    // Shared by the empty list's button and the floating button: without arguments the editor
    // opens blank for a new location.
    const auto createNew = [this] {
        fireAndForget(m_state->editLocation());
    };
    m_list = new AsyncListView(m_state->locations());
    m_list->setObjectName(u"locationList"_s);
    m_list->setContentMargins({16, 12, 16, 88});
    // The delegate keeps a reference to the state, not a copy, so the state has to outlive it.
    m_delegate = new LocationDelegate(*m_state);
    m_list->setDelegate(m_delegate);
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    auto* empty = new PdaEmptyState(u"还没有库位"_s, u"grid_view"_s, u"手工新建"_s, createNew);
    empty->setDescription(u"扫一下货架上的新条码即可创建"_s);
    m_list->setEmptyState(empty);
    // The weak pointer makes a refresh that starts after the state is gone do nothing.
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<LocationScreenState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        });
    // printLabel() takes the location by value, so its coroutine keeps the row as tapped even if
    // the list is loaded again while the question is open.
    connect(m_delegate, &LocationDelegate::printRequested, this,
            [this](int row) { fireAndForget(m_state->printLabel(m_state->locations().at(row))); });
    connect(m_list, &AsyncListView::rowActivated, this, [this](int row) {
        // A tap on the printer button also arrives here as an activation. Reading the flag clears
        // it, so the next tap on the card opens the editor again.
        if (m_delegate->takeButtonTap())
            return;
        fireAndForget(m_state->editLocation(QString(), m_state->locations().at(row)));
    });
    column->addWidget(m_list, 1);
    setBody(content);

    auto* fab = new ErpButton(u"新建库位"_s);
    fab->setObjectName(u"newLocationButton"_s);
    fab->setIconName(u"add"_s);
    connect(fab, &QAbstractButton::clicked, this, createNew);
    setFloatingActionButton(fab);

    connect(m_state, &LocationScreenState::changed, this, &LocationScreen::render);
    // The first call hides the status line, which is empty until a scan. The load after it shows
    // its result through the list's model, not through changed().
    render();
    fireAndForget(m_state->load());
}

void LocationScreen::render() {
    m_status->setText(m_state->statusText());
    m_status->setAccessibleName(m_state->statusText());
    m_status->setVisible(!m_state->statusText().isEmpty());
}
