#pragma once

#include "api/api_result.h"
#include "api/document_detail.h"
#include "api/document_row.h"
#include "api/list_page.h"
#include "api/pda_api.h"

#include <QCoroTask>
#include <QString>

class ErpApiClient;

// The documents centre's calls ("/pda/documents"), with their answers decoded
// into rows once. Everything here only reads.
class DocumentsApi {
public:
    explicit DocumentsApi(ErpApiClient& client);

    // One page of every kind of document, newest first; an empty keyword or
    // type narrows nothing.
    QCoro::Task<ApiResult<ListPage<DocumentRow>>> documents(QString keyword, QString type, int page);
    // One document of kind `type` with its header and lines.
    QCoro::Task<ApiResult<DocumentDetail>> document(QString type, qint64 id);

private:
    PdaApi m_pda;
};
