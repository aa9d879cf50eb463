/*
 * Loads one document and turns its fields into display text. load() emits changed() when it starts
 * and again when its answer counts, and a listener then reads the loading flag, error and
 * document. The static helpers keep no state, so the cards can call them with just the data.
 */
#include "screens/documents/document_detail_state.h"

#include "util/number_format.h"

#include <QPointer>
#include <QStringList>

using namespace Qt::StringLiterals;

DocumentDetailState::DocumentDetailState(ErpApiClient& api, ScreenHost& host, QString type, qint64 id,
                                         QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_api(api)
    , m_type(std::move(type))
    , m_id(id) {}

QString DocumentDetailState::title() const {
    if (m_detail && m_detail->number && !m_detail->number->isEmpty())
        return *m_detail->number;
    return u"单据详情"_s;
}

std::vector<DocumentDetailState::HeaderRow> DocumentDetailState::headerRows(const DocumentDetail& detail) {
    const std::vector<HeaderRow> all{
        {u"来源单"_s, detail.sourceNo},
        {u"供应商"_s, detail.supplierName},
        {u"客户"_s, detail.customerName},
        {u"仓库"_s, detail.warehouseName},
        {u"金额"_s, detail.totalAmount ? formatMoney(*detail.totalAmount, DigitGrouping::None) : QString()},
        {u"原因"_s, detail.reason},
        {u"备注"_s, detail.remark},
        {u"创建时间"_s, detail.createdAt},
        {u"完成时间"_s, detail.finishedAt},
    };
    // Filtering keeps the order of the list above. A missing amount was turned into an empty
    // string there, so it drops out like any other empty value.
    std::vector<HeaderRow> shown;
    for (const HeaderRow& row : all) {
        // Some services write a missing value as the text "null".
        if (!row.second.isEmpty() && row.second != u"null"_s)
            shown.push_back(row);
    }
    return shown;
}

QString DocumentDetailState::quantityText(const DocumentDetailLine& line) {
    return formatQuantity(line.quantity) + u' ' + line.unit;
}

QString DocumentDetailState::secondaryText(const DocumentDetailLine& line) {
    QStringList parts;
    if (!line.batchNo.isEmpty())
        parts << u"批次 "_s + line.batchNo;
    // The day alone, also of a date-time.
    if (!line.expiryDate.isEmpty())
        parts << u"效期 "_s + line.expiryDate.left(10);
    return parts.join(u" · "_s);
}

QCoro::Task<void> DocumentDetailState::load() {
    QPointer<DocumentDetailState> self(this);
    // Each call takes a new number. If load 5 answers after load 6 has started, 5 no longer
    // matches and returns without clearing m_loading, so the spinner stays until 6 answers.
    const int serial = ++m_loadSerial;
    m_loading = true;
    m_error.reset();
    Q_EMIT changed();
    const ApiResult<DocumentDetail> answer = co_await m_api.document(m_type, m_id);
    if (!self || !m_host.isShown() || serial != m_loadSerial)
        co_return;
    m_loading = false;
    // Only a success replaces m_detail; a failed refresh sets the error and leaves the earlier
    // document in place.
    if (answer.isSuccess())
        m_detail = answer.data();
    else
        m_error = answer.error()->userMessage();
    Q_EMIT changed();
}
