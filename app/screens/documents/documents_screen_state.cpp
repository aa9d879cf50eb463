/*
 * Keeps the query twice: as the user has it now, and as the list was last loaded for. setKeyword()
 * and setType() change the first; load() copies it to the second and refreshes the paged model,
 * whose fetch function reads the second. Text typed but not yet searched therefore leaves later
 * pages on the old query.
 */
#include "screens/documents/documents_screen_state.h"

#include "controls/pda_status_chip.h"
#include "main/app_scope.h"
#include "util/number_format.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace {
// What a screen reader says of a row: what its card shows.
QString rowText(const DocumentRow& row) {
    const QString status = row.statusText.isEmpty() ? PdaStatusChip::entry(row.status).label : row.statusText;
    QStringList parts{row.no, DocumentsScreenState::subtitleOf(row), status};
    parts.removeAll(QString());
    return parts.join(u"  "_s);
}
} // namespace

// The fetch function reads the listed query at each call, not at construction. m_documents is
// declared last, so the members its function uses are already built.
DocumentsScreenState::DocumentsScreenState(const AppScope& scope, ScreenHost& host,
                                           DocumentPageFactory detailScreen, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_detailScreen(std::move(detailScreen))
    , m_api(scope.api)
    , m_documents([this](int page) { return m_api.documents(m_listedKeyword, m_listedType, page); },
                  &rowText) {}

const QList<DocumentsScreenState::TypeChip>& DocumentsScreenState::typeChips() {
    static const QList<TypeChip> chips{
        {u"全部"_s, QString()},          {u"验收单"_s, u"receipt"_s},     {u"拣货单"_s, u"pick"_s},
        {u"补货申请"_s, u"replenish"_s}, {u"报损/出入库"_s, u"adjust"_s}, {u"盘点单"_s, u"check"_s},
        {u"调拨单"_s, u"transfer"_s},
    };
    return chips;
}

QString DocumentsScreenState::iconOf(const QString& type) {
    static const QList<std::pair<QString, QString>> icons{
        {u"receipt"_s, u"move_to_inbox"_s},
        {u"pick"_s, u"outbox"_s},
        {u"replenish"_s, u"add_shopping_cart"_s},
        {u"adjust"_s, u"remove_circle_outline"_s},
        {u"check"_s, u"checklist"_s},
        {u"transfer"_s, u"swap_horiz"_s},
    };
    for (const auto& [code, icon] : icons)
        if (code == type)
            return icon;
    return u"description"_s;
}

QString DocumentsScreenState::subtitleOf(const DocumentRow& row) {
    // The test below is for presence, so an amount of 0 still counts. Empty parts are dropped
    // before joining, which leaves no stray separator when the kind or the day is missing.
    QStringList parts{row.typeName};
    if (row.amount)
        parts << formatMoney(*row.amount, DigitGrouping::None);
    // The day of a date-time: what comes before its first space.
    parts << row.createdAt.section(u' ', 0, 0);
    parts.removeAll(QString());
    return parts.join(u" · "_s);
}

void DocumentsScreenState::setKeyword(const QString& text) {
    if (text == m_keyword)
        return;
    m_keyword = text;
    Q_EMIT changed();
}

QCoro::Task<void> DocumentsScreenState::load() {
    // Trimmed only here: " A12 " stays as typed in the box but is asked for as "A12", and blanks
    // alone mean no keyword.
    m_listedKeyword = m_keyword.trimmed();
    m_listedType = m_type;
    co_await m_documents.refresh();
}

QCoro::Task<void> DocumentsScreenState::clearKeyword() {
    setKeyword(QString());
    co_await load();
}

// Takes the type by value because the coroutine can outlive the caller's string. changed() goes
// out before the load, so the chip moves without waiting for the answer.
QCoro::Task<void> DocumentsScreenState::setType(QString type) {
    m_type = std::move(type);
    Q_EMIT changed();
    co_await load();
}

QCoro::Task<void> DocumentsScreenState::openDocument(DocumentRow row) {
    if (!row.id)
        co_return;
    // The document is only read there: nothing to load again afterwards.
    co_await m_host.openPage(m_detailScreen(row.type, *row.id));
}
