#pragma once

#include "api/document_row.h"
#include "api/documents_api.h"
#include "toolkit/paged_list_model.h"
#include "toolkit/screen_host.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <utility>

struct AppScope;

// Makes the page of one document.
using DocumentPageFactory = std::function<PageFactory(const QString& type, qint64 id)>;

// The documents centre (单据中心): every warehouse document of the service in
// one list, narrowed by kind and by a keyword (number, customer or supplier).
// A document opens read-only.
class DocumentsScreenState : public QObject {
    Q_OBJECT
public:
    using Documents = PagedListModel<DocumentRow>;
    // A filter chip: its label and the type code it asks for ("" for every kind).
    using TypeChip = std::pair<QString, QString>;

    DocumentsScreenState(const AppScope& scope, ScreenHost& host, DocumentPageFactory detailScreen,
                         QObject* parent = nullptr);

    // The chips in the order they are shown, "全部" first.
    static const QList<TypeChip>& typeChips();
    // The icon of a row of `type`; a plain document for a kind not known here.
    static QString iconOf(const QString& type);
    // "验收单 · ¥1234.50 · 2024-05-01": the kind, the amount and the day it was
    // made, each only when there is one.
    static QString subtitleOf(const DocumentRow& row);

    // What the keyword box holds now; searched only by search().
    const QString& keyword() const { return m_keyword; }
    void setKeyword(const QString& text);
    // The chosen type code; empty for every kind.
    const QString& type() const { return m_type; }

    Documents& documents() { return m_documents; }
    const Documents& documents() const { return m_documents; }

    // Loads the first page again for the box's trimmed text and the chosen
    // type; only the newest answer counts. Also the keyboard's search action,
    // pull-to-refresh and "重试".
    QCoro::Task<void> load();
    // The × emptied the box: the list loads at once without a keyword.
    QCoro::Task<void> clearKeyword();
    // A chip was chosen: its documents load.
    QCoro::Task<void> setType(QString type);
    // Opens a row's document; a row without an id opens nothing.
    QCoro::Task<void> openDocument(DocumentRow row);

Q_SIGNALS:
    void changed();

private:
    ScreenHost& m_host;
    DocumentPageFactory m_detailScreen;
    DocumentsApi m_api;
    QString m_keyword;
    QString m_type;
    // What the list in flight was asked for; next pages ask the same.
    QString m_listedKeyword;
    QString m_listedType;
    Documents m_documents;
};
