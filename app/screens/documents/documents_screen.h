#pragma once

#include "main/app_scope.h"
#include "screens/documents/documents_screen_state.h"
#include "toolkit/page.h"

class AsyncListView;
class PdaFilterBar;
class PdaSearchField;

// "单据中心": every warehouse document behind a keyword box and type chips; a
// document opens read-only.
class DocumentsScreen : public Page {
    Q_OBJECT
public:
    explicit DocumentsScreen(const AppScope& scope, QWidget* parent = nullptr);

    DocumentsScreenState& state() const { return *m_state; }
    PdaSearchField& search() const { return *m_search; }
    PdaFilterBar& filter() const { return *m_filter; }
    AsyncListView& list() const { return *m_list; }

private:
    void render();

    DocumentsScreenState* m_state;
    PdaSearchField* m_search = nullptr;
    PdaFilterBar* m_filter = nullptr;
    AsyncListView* m_list = nullptr;
};
