/*
 * Builds the home page once, a status card above launcher tiles inside a pull-to-refresh area, and
 * afterwards only updates the widgets that show live values. The state object turns changes in the
 * warehouse, the stocktake store and the offline queue into one changed() signal, and render()
 * then reads everything again. Taps go the other way: the card's header and button start tasks on
 * the state, while tiles and the printer indicator open pages directly.
 */
#include "screens/home/pda_home_screen.h"

#include "controls/pda_secondary_button.h"
#include "screens/home/home_card_header.h"
#include "screens/home/home_tile.h"
#include "screens/home/pda_home_screen_state.h"
#include "screens/printer/printer_setting_screen.h"
#include "screens/screen_catalogue.h"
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
constexpr QRgb kPrinterGreen = 0xFF388E3C;
constexpr QRgb kPrinterGrey = 0xFF9E9E9E;
} // namespace

// m_scope is declared before m_state, so it is ready when the state is built from it. The state
// receives this page as its host and is also its child.
PdaHomeScreen::PdaHomeScreen(AppScope scope, QWidget* parent)
    : Page(parent)
    , m_scope(scope)
    , m_state(new PdaHomeScreenState(m_scope, *this, this)) {
    setObjectName(u"homeScreen"_s);
    setTitle(u"库房作业"_s);
    // The icon and tooltip given here are those of a missing connection; render() sets the real
    // ones before the constructor ends.
    m_printer = addAction(u"print_disabled"_s, u"打印机未连接"_s, u"printerIndicator"_s);
    connect(m_printer, &QAbstractButton::clicked, this, [this] {
        fireAndForget(openPage([scope = m_scope] { return std::make_unique<PrinterSettingScreen>(scope); }));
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
    // The guarded pointer lets a pull that comes after the state's deletion end without touching
    // it.
    list->setRefreshAction([state = QPointer(m_state)]() -> QCoro::Task<void> {
        if (state)
            co_await state->refresh();
    });
    setBody(list);

    connect(m_state, &PdaHomeScreenState::changed, this, &PdaHomeScreen::render);
    // Must come after buildCard(), which creates the labels and the button that render() writes
    // to. By then the button also sits inside the card; making a widget without a parent visible
    // would open it as a window of its own.
    render();
}

QFrame* PdaHomeScreen::buildCard() {
    const ErpTheme& theme = ErpThemeContext::theme();
    auto* card = new QFrame;
    // The name has to be set before the style sheet, because box() is handed that name along with
    // the colours.
    card->setObjectName(u"contextCard"_s);
    card->setStyleSheet(ErpWidgetStyle::box(card->objectName(), withAlpha(theme.primary, 0.06),
                                            ErpRadius::card, withAlpha(theme.primary, 0.15)));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    // The icon and both lines are one target: the warehouse sheet.
    auto* header = new HomeCardHeader;
    header->setObjectName(u"contextHeader"_s);
    header->setToolTip(u"选择作业仓库"_s);
    header->setAccessibleDescription(u"选择作业仓库"_s);
    connect(header, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->chooseWarehouse()); });
    m_header = header;
    // The header is a button that serves as a container: its icon and text are child widgets
    // placed by this layout, not the button's own text.
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_cardIcon = new IconLabel(u"warehouse"_s, 32, theme.primary);
    m_cardIcon->setObjectName(u"contextIcon"_s);
    row->addWidget(m_cardIcon, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_headline = new TextLabel;
    m_headline->setObjectName(u"contextHeadline"_s);
    // A warehouse name is data, so it is shown literally; with automatic detection a name
    // containing markup could be rendered as rich text.
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setFont(ErpText::font(16, 700));
    m_status = new TextLabel;
    m_status->setObjectName(u"syncStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    texts->addWidget(m_headline);
    texts->addWidget(m_status);
    row->addLayout(texts, 1);
    // Mouse presses pass through these children to the header beneath, so a tap on the icon or on
    // either line presses the button.
    for (QWidget* part : std::initializer_list<QWidget*>{m_cardIcon, m_headline, m_status})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(header);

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

    // Neither grid has a parent yet. The tiles get theirs when addLayout() puts the grid into the
    // box's layout further down, so a grid left out there would leave its tiles without an owner.
    auto* large = new QGridLayout;
    large->setSpacing(12);
    auto* small = new QGridLayout;
    small->setSpacing(10);
    int largeCount = 0;
    int smallCount = 0;
    for (const ScreenEntry& screen : screenCatalogue()) {
        // Catalogue entries without a tile are skipped before counting, so they leave no gap in
        // the grids.
        if (screen.tile == ScreenEntry::Tile::none)
            continue;
        const bool isLarge = screen.tile == ScreenEntry::Tile::large;
        // Copies the entry's open function and the scope, so the factory depends neither on the
        // loop variable nor on this page's members.
        PageFactory opens = [scope = m_scope, open = screen.open] {
            return open(scope);
        };
        HomeTile* tile =
            addTile(isLarge, screen.icon, screen.title, screen.subtitle, screen.accent, std::move(opens));
        if (isLarge) {
            // Two columns, filled row by row: tiles 0 and 1 go to row 0, tiles 2 and 3 to row 1.
            large->addWidget(tile, largeCount / 2, largeCount % 2);
            ++largeCount;
        } else {
            // Three columns here: tile 4 lands at row 4 / 3 = 1, column 4 % 3 = 1. Each size has
            // its own counter, so the catalogue may mix large and small entries and their order
            // still holds within each grid.
            small->addWidget(tile, smallCount / 3, smallCount % 3);
            ++smallCount;
        }
    }
    column->addLayout(large);

    auto* heading = new TextLabel(u"更多功能"_s);
    heading->setObjectName(u"moreHeading"_s);
    heading->setFont(ErpText::font(12));
    setTextColor(heading, QColor::fromRgba(0xFF9E9E9E));
    column->addSpacing(4);
    column->addWidget(heading);
    column->addLayout(small);
    return box;
}

HomeTile* PdaHomeScreen::addTile(bool large, const QString& icon, const QString& title,
                                 const QString& subtitle, const QColor& accent, PageFactory opens) {
    auto* tile =
        new HomeTile(large ? HomeTile::Size::large : HomeTile::Size::small, icon, title, subtitle, accent);
    tile->setObjectName(u"homeTile"_s);
    // The connection owns the factory, and each click passes it to openPage() again, so a tile can
    // open a new page any number of times.
    connect(tile, &QAbstractButton::clicked, this,
            [this, opens = std::move(opens)] { fireAndForget(openPage(opens)); });
    return tile;
}

void PdaHomeScreen::showEvent(QShowEvent* event) {
    Page::showEvent(event);
    // Back from another page (the printer settings above all): draw what is true now.
    render();
}

// Safe to repeat, since it sets each value outright and never builds on the last one. With two
// stocktake counts and one queued operation waiting and none failed, the status names 3 items in
// weight 600 and the button shows; with nothing waiting or failed the weight is 400 and the button
// is hidden.
void PdaHomeScreen::render() {
    const HomeContextCard card = m_state->card();
    const ErpTheme& theme = ErpThemeContext::theme();
    m_headline->setText(card.headline);
    m_header->setAccessibleName(card.headline);
    m_status->setText(card.status);
    m_status->setFont(ErpText::font(12, card.statusBold ? 600 : 400));
    setTextColor(m_status, card.statusColor);
    const bool error = card.icon == HomeContextCard::Icon::error;
    m_cardIcon->setIconName(error ? u"error"_s : u"warehouse"_s);
    // In the error state the icon takes the status line's colour, so both turn red together;
    // otherwise it returns to the theme's primary colour.
    m_cardIcon->setColor(error ? card.statusColor : theme.primary);
    m_sync->setVisible(card.showSync);

    // The state passes on changes of the stores but not of the printer, so this is read at each
    // render, and showEvent() picks up a connection made on the settings page.
    const bool connected = m_state->printerConnected();
    m_printer->setIconName(connected ? u"print"_s : u"print_disabled"_s);
    m_printer->setIconColor(QColor::fromRgba(connected ? kPrinterGreen : kPrinterGrey));
    m_printer->setToolTipText(connected ? u"打印机已连接"_s : u"打印机未连接"_s);
}
