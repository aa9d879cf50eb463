/*
 * Runs the work behind the locations page as coroutines: listing, scan lookup, editing, saving and
 * label printing. A scan leads to the editor, the editor's form calls save(), and a successful
 * save loads the list again. Editing, saving and printing each have their own runner; when its
 * start() gives no action, the coroutine returns at once. After their waits these three and the
 * scan check that the screen is still shown, since the user may have left it meanwhile.
 */
#include "screens/locations/location_screen_state.h"

#include "print/bluetooth_printer.h"
#include "print/print_templates.h"
#include "print_preview.h"
#include "state/current_warehouse.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {
constexpr int kEmptyNumberMs = 4000;

// The locations come in one answer: one page that is also the last. A failed
// load reads as a warehouse without locations.
QCoro::Task<ApiResult<ListPage<Location>>> asOnePage(QCoro::Task<ApiResult<std::vector<Location>>> listing) {
    const ApiResult<std::vector<Location>> listed = co_await std::move(listing);
    ListPage<Location> page;
    if (listed.isSuccess())
        page.rows = listed.data();
    page.total = qint64(page.rows.size());
    co_return ApiResult<ListPage<Location>>::success(std::move(page));
}

QString rowText(const Location& location) {
    return location.code + u"  "_s + LocationScreenState::subtitleOf(location);
}
} // namespace

// The page loader ignores the page number and reads m_listedWarehouse at the time it runs, so
// load() has to set that before it refreshes.
LocationScreenState::LocationScreenState(const AppScope& scope, ScreenHost& host, PageFactory printerPage,
                                         QObject* parent)
    : QObject(parent)
    , m_scope(scope)
    , m_host(host)
    , m_printerPage(std::move(printerPage))
    , m_api(m_scope.api)
    , m_locations([this](int) { return asOnePage(m_api.locations(m_listedWarehouse)); }, &rowText)
    , m_editing(*this, host)
    , m_saving(*this, host)
    , m_printing(*this, host) {}

QString LocationScreenState::subtitleOf(const Location& location) {
    QStringList parts;
    if (!location.barcode.isEmpty())
        parts.append(u"条码 "_s + location.barcode);
    parts.append(location.warehouseName);
    // Drops an empty warehouse name, so that the join leaves no dangling separator: barcode 123
    // without a warehouse name gives "条码 123".
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

void LocationScreenState::toast(const QString& text) {
    m_host.snack(text);
}

QCoro::Task<void> LocationScreenState::load() {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    m_listedWarehouse = warehouse ? std::optional(warehouse->id) : std::nullopt;
    co_await m_locations.refresh();
}

QCoro::Task<void> LocationScreenState::onScan(QString code) {
    QPointer<LocationScreenState> self(this);
    // In this frame, not the state: the lookup may outlive a closed screen.
    LocationApi api(m_scope.api);
    const ApiResult<Location> found = co_await api.scan(code);
    // The state is checked first: m_host is one of its members and can be read only while the
    // state lives.
    if (!self || !m_host.isShown())
        co_return;
    if (found.isFailure()) {
        m_statusText = u"未绑定："_s + code + u"，可直接新建库位"_s;
        Q_EMIT changed();
        co_await editLocation(code);
        co_return;
    }
    const Location& location = found.data();
    m_statusText = u"库位 "_s + location.code + u"（"_s + location.warehouseName + u"）"_s;
    Q_EMIT changed();
    co_await editLocation(QString(), location);
}

// `code` matters only without `existing`: a scanned A-01 then fills both the number and the
// barcode. Without a current warehouse the editor does not open, since a location is saved under a
// warehouse id.
QCoro::Task<void> LocationScreenState::editLocation(QString code, std::optional<Location> existing) {
    const std::optional<Warehouse> warehouse = m_scope.warehouse.current();
    if (!warehouse) {
        toast(u"请先选择仓库"_s);
        co_return;
    }
    // One editor at a time: a scan while it is open does not stack a second.
    std::optional<ScreenAction> action = m_editing.start();
    if (!action)
        co_return;
    FormRequest form;
    form.title = existing ? u"编辑库位"_s : u"新建库位"_s;
    form.fields = {
        {u"库位编号"_s, existing ? existing->code : code, u"例如 A-01-02"_s},
        {u"库位条码（贴在货架上）"_s, existing ? existing->barcode : code, QString()},
        {u"备注名称（可选）"_s, existing ? existing->name : QString(), QString()},
    };
    const std::optional<qint64> id = existing ? existing->id : std::nullopt;
    // The warehouse id is captured now, so a switch of warehouse while the form is open does not
    // move the location. save() takes its arguments by value, and its frame keeps them while the
    // request runs.
    form.save = [this, id, warehouseId = warehouse->id](QStringList texts) {
        return save(id, warehouseId, std::move(texts));
    };
    const bool saved = co_await m_host.askForm(std::move(form));
    if (!saved || !action->shown())
        co_return;
    co_await load();
    // Asked again because the page can close during the load.
    if (action->shown())
        toast(u"库位已保存"_s);
}

// `texts` holds the fields in the order editLocation() lists them: number, barcode, name. A
// missing one reads as empty. A number of " A-01 " with a blank barcode is stored as A-01 in both.
QCoro::Task<bool> LocationScreenState::save(std::optional<qint64> id, qint64 warehouseId, QStringList texts) {
    Location location;
    location.id = id;
    location.warehouseId = warehouseId;
    location.code = texts.value(0).trimmed();
    location.barcode = texts.value(1).trimmed();
    location.name = texts.value(2).trimmed();
    if (location.code.isEmpty()) {
        m_host.snack(u"库位编号不能为空"_s, kEmptyNumberMs);
        co_return false;
    }
    // A shelf without a label of its own is scanned by its number.
    if (location.barcode.isEmpty())
        location.barcode = location.code;
    // A second press while the first save is under way gets no action and returns false, so the
    // location is not sent twice.
    std::optional<ScreenAction> action = m_saving.start();
    if (!action)
        co_return false;
    const ApiResult<Location> saved = co_await m_api.save(std::move(location));
    if (!action->shown())
        co_return false;
    if (saved.isFailure()) {
        m_host.snack(saved.error()->userMessage());
        co_return false;
    }
    co_return true;
}

QCoro::Task<void> LocationScreenState::printLabel(Location location) {
    BluetoothPrinter& printer = m_scope.printer;
    if (!printer.isConnected()) {
        toast(u"打印机未连接，请先在「打印设置」里连接"_s);
        co_return;
    }
    std::optional<ScreenAction> action = m_printing.start();
    if (!action)
        co_return;
    // Built once: the preview is rendered from the same bytes that are sent after the
    // confirmation.
    const QByteArray label = PrintTemplates::locationLabel(location.code, location.warehouseName);
    ConfirmRequest question;
    question.title = u"打印库位标签？"_s;
    question.message = u"库位："_s + location.code + u"\n仓库："_s + location.warehouseName;
    question.confirmLabel = u"打印"_s;
    question.preview = PrintPreview::render(label);
    if (!co_await m_host.confirm(std::move(question)) || !action->shown())
        co_return;
    // The printer is shared and outlives the screen.
    const PrintOutcome outcome = co_await printer.sendBytes(label);
    if (!action->shown())
        co_return;
    toast(outcome.ok ? u"标签已发送到打印机"_s
                     : QString(u"打印失败："_s + outcome.message.value_or(QString())));
}

QCoro::Task<void> LocationScreenState::openPrinterSettings() {
    co_await m_host.openPage(m_printerPage);
}
