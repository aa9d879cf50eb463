#pragma once

#include "main/app_scope.h"
#include "screens/documents/document_detail_state.h"
#include "toolkit/page.h"

#include <vector>

class CircularProgress;
class DocumentHeaderCard;
class DocumentLineCard;
class PdaEmptyState;
class QScrollArea;
class QVBoxLayout;

// One document opened read-only from the documents centre: the header card
// and one card per line, with a refresh action in the app bar.
class DocumentDetailScreen : public Page {
    Q_OBJECT
public:
    DocumentDetailScreen(const AppScope& scope, const QString& type, qint64 id, QWidget* parent = nullptr);

    DocumentDetailState& state() const { return *m_state; }
    DocumentHeaderCard* headerCard() const { return m_header; }
    const std::vector<DocumentLineCard*>& lineCards() const { return m_cards; }
    // Null until a load failed.
    PdaEmptyState* errorState() const { return m_errorState; }

private:
    void render();
    void showError(const QString& message);

    DocumentDetailState* m_state;
    CircularProgress* m_spinner = nullptr;
    QWidget* m_errorHolder = nullptr;
    QVBoxLayout* m_errorLayout = nullptr;
    PdaEmptyState* m_errorState = nullptr;
    QScrollArea* m_scroll = nullptr;
    DocumentHeaderCard* m_header = nullptr;
    QVBoxLayout* m_cardLayout = nullptr;
    std::vector<DocumentLineCard*> m_cards;
    QString m_shownError;
};
