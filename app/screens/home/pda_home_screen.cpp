#include "screens/home/pda_home_screen.h"

#include "controls/pda_secondary_button.h"
#include "screens/common/coming_soon_page.h"
#include "screens/home/home_tile.h"
#include "screens/home/pda_home_screen_state.h"
#include "screens/printer/printer_status_page.h"
#include "screens/stocktake/task_list_screen.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/pull_to_refresh.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The primary shades of the standard Material palette, and the one amber the
// expiry tile uses instead.
constexpr QRgb kGreen = 0xFF4CAF50;
constexpr QRgb kBlue = 0xFF2196F3;
constexpr QRgb kOrange = 0xFFFF9800;
constexpr QRgb kPurple = 0xFF9C27B0;
constexpr QRgb kTeal = 0xFF009688;
constexpr QRgb kRed = 0xFFF44336;
constexpr QRgb kIndigo = 0xFF3F51B5;
constexpr QRgb kBlueGrey = 0xFF607D8B;
constexpr QRgb kBrown = 0xFF795548;
constexpr QRgb kExpiryAmber = 0xFFF57F17;
constexpr QRgb kPrinterGreen = 0xFF388E3C;
constexpr QRgb kPrinterGrey = 0xFF9E9E9E;

PageFactory comingSoon(const QString& title) {
    return [title] {
        return std::make_unique<ComingSoonPage>(title);
    };
}
} // namespace

PdaHomeScreen::PdaHomeScreen(AppScope scope, QWidget* parent)
    : Page(parent)
    , m_scope(scope)
    , m_state(new PdaHomeScreenState(m_scope, *this, this)) {
    setObjectName(u"homeScreen"_s);
    setTitle(u"库房作业"_s);
    m_printer = addAction(u"print_disabled"_s, u"打印机未连接"_s, u"printerIndicator"_s);
    connect(m_printer, &QAbstractButton::clicked, this, [this] {
        BluetoothPrinter& printer = m_scope.printer;
        fireAndForget(openPage([&printer] { return std::make_unique<PrinterStatusPage>(printer); }));
    });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(16);
    column->addWidget(buildCard());
    column->addWidget(buildTiles());
    column->addStretch(1);

    auto* list = new PullToRefresh;
    list->setObjectName(u"homeList"_s);
    list->setContent(content);
    list->setRefreshAction([state = QPointer(m_state)]() -> QCoro::Task<void> {
        if (state)
            co_await state->refresh();
    });
    setBody(list);

    connect(m_state, &PdaHomeScreenState::changed, this, &PdaHomeScreen::render);
    render();
}

QFrame* PdaHomeScreen::buildCard() {
    const ErpTheme& theme = ErpThemeContext::theme();
    auto* card = new QFrame;
    card->setObjectName(u"contextCard"_s);
    card->setStyleSheet(
        u"QFrame#contextCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
            cssColor(withAlpha(theme.primary, 0.06)), cssColor(withAlpha(theme.primary, 0.15))));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    m_cardIcon = new IconLabel(u"warehouse"_s, 32, theme.primary);
    m_cardIcon->setObjectName(u"contextIcon"_s);
    row->addWidget(m_cardIcon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = new TextLabel;
    m_headline->setObjectName(u"contextHeadline"_s);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setFont(ErpText::font(16, 700));
    m_status = new TextLabel;
    m_status->setObjectName(u"syncStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    column->addLayout(row);

    // The card ends with the button, at its own width, so the status line
    // keeps the card's whole width on a handheld.
    m_sync = new PdaSecondaryButton(
        u"同步"_s, [this] { fireAndForget(m_state->sync()); }, u"upload"_s);
    m_sync->setObjectName(u"syncButton"_s);
    column->addWidget(m_sync, 0, Qt::AlignRight);
    return card;
}

QWidget* PdaHomeScreen::buildTiles() {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* large = new QGridLayout;
    large->setSpacing(12);
    large->addWidget(addTile(true, u"move_to_inbox"_s, u"库房验收"_s, u"采购/调拨到货入库"_s, kGreen,
                             comingSoon(u"库房验收"_s)),
                     0, 0);
    large->addWidget(addTile(true, u"local_shipping"_s, u"出库拣货"_s, u"按单扫码拣货"_s, kBlue,
                             comingSoon(u"出库拣货"_s)),
                     0, 1);
    const AppScope scope = m_scope;
    large->addWidget(addTile(true, u"fact_check"_s, u"库存盘点"_s, u"盲盘 / 明盘"_s, kOrange,
                             [scope] { return std::make_unique<TaskListScreen>(scope); }),
                     1, 0);
    large->addWidget(addTile(true, u"inventory"_s, u"库存查询"_s, u"多仓分布 / 可出库"_s, kPurple,
                             comingSoon(u"库存查询"_s)),
                     1, 1);
    column->addLayout(large);

    auto* heading = new TextLabel(u"更多功能"_s);
    heading->setObjectName(u"moreHeading"_s);
    heading->setFont(ErpText::font(12));
    setTextColor(heading, QColor::fromRgba(0xFF9E9E9E));
    column->addSpacing(4);
    column->addWidget(heading);

    BluetoothPrinter& printer = m_scope.printer;
    auto* small = new QGridLayout;
    small->setSpacing(10);
    const struct {
        const char16_t* icon;
        const char16_t* title;
        QRgb accent;
    } smallTiles[] = {
        {u"add_shopping_cart", u"补货申请", kTeal},
        {u"report_problem", u"报损出库", kRed},
        {u"grid_view", u"库位管理", kIndigo},
        {u"description", u"单据中心", kBlueGrey},
        {u"print", u"打印设置", kBrown},
        {u"schedule", u"临期预警", kExpiryAmber},
    };
    int index = 0;
    for (const auto& tile : smallTiles) {
        const QString title = QString::fromUtf16(tile.title);
        PageFactory opens =
            title == u"打印设置"_s
                ? PageFactory([&printer] { return std::make_unique<PrinterStatusPage>(printer); })
                : comingSoon(title);
        small->addWidget(addTile(false, QString::fromUtf16(tile.icon), title, {},
                                 QColor::fromRgba(tile.accent), std::move(opens)),
                         index / 3, index % 3);
        ++index;
    }
    column->addLayout(small);
    return box;
}

HomeTile* PdaHomeScreen::addTile(bool large, const QString& icon, const QString& title,
                                 const QString& subtitle, const QColor& accent, PageFactory opens) {
    auto* tile =
        new HomeTile(large ? HomeTile::Size::Large : HomeTile::Size::Small, icon, title, subtitle, accent);
    tile->setObjectName(u"homeTile"_s);
    connect(tile, &QAbstractButton::clicked, this,
            [this, opens = std::move(opens)] { fireAndForget(openPage(opens)); });
    return tile;
}

void PdaHomeScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Back from another page (the printer settings above all): draw what is true now.
    render();
}

void PdaHomeScreen::render() {
    const HomeContextCard card = m_state->card();
    const ErpTheme& theme = ErpThemeContext::theme();
    m_headline->setText(card.headline);
    m_status->setText(card.status);
    m_status->setFont(ErpText::font(12, card.statusBold ? 600 : 400));
    setTextColor(m_status, card.statusColor);
    const bool error = card.icon == HomeContextCard::Icon::Error;
    m_cardIcon->setIconName(error ? u"error"_s : u"warehouse"_s);
    m_cardIcon->setColor(error ? card.statusColor : theme.primary);
    m_sync->setVisible(card.showSync);

    const bool connected = m_state->printerConnected();
    m_printer->setIconName(connected ? u"print"_s : u"print_disabled"_s);
    m_printer->setIconColor(QColor::fromRgba(connected ? kPrinterGreen : kPrinterGrey));
    m_printer->setToolTipText(connected ? u"打印机已连接"_s : u"打印机未连接"_s);
}
