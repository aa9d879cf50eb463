#pragma once

#include "api/document_detail.h"
#include "api/documents_api.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

class ErpApiClient;

// One document of any kind opened read-only from the documents centre: its
// status, its header data and its lines.
class DocumentDetailState : public QObject {
    Q_OBJECT
public:
    // A header line: its label and its value.
    using HeaderRow = std::pair<QString, QString>;

    DocumentDetailState(ErpApiClient& api, ScreenHost& host, QString type, qint64 id,
                        QObject* parent = nullptr);

    const QString& type() const { return m_type; }
    qint64 documentId() const { return m_id; }
    bool loading() const { return m_loading; }
    // Why the last load failed, until the next one starts.
    const std::optional<QString>& error() const { return m_error; }
    // The document as last loaded; kept while a later load runs or fails.
    const std::optional<DocumentDetail>& detail() const { return m_detail; }

    // The document's number, else "单据详情".
    QString title() const;
    // The header lines a document shows, in order; a value the service left
    // empty (or wrote as "null") has no line.
    static std::vector<HeaderRow> headerRows(const DocumentDetail& detail);
    // "3 箱": the line's quantity and unit.
    static QString quantityText(const DocumentDetailLine& line);
    // "批次 B1 · 效期 2024-06-30", each part only when there is one; empty
    // when there is neither.
    static QString secondaryText(const DocumentDetailLine& line);

    // Loads the document; also the refresh action and "重试". Only the newest
    // answer counts.
    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();

private:
    ScreenHost& m_host;
    DocumentsApi m_api;
    QString m_type;
    qint64 m_id;
    std::optional<DocumentDetail> m_detail;
    std::optional<QString> m_error;
    int m_loadSerial = 0;
    bool m_loading = true;
};
