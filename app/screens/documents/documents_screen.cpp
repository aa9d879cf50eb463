/*
 * Builds a page of search field, type chips and paged list, and wires their signals to the state
 * object, which holds the keyword, the type and the list model. Typing only stores text; the
 * search action, the clear button, a chip, a pull and the retry button each start a load. The list
 * view works on the state's model directly, so render() has just the chosen chip to bring up to
 * date.
 */
#include "screens/documents/documents_screen.h"

#include "controls/pda_empty_state.h"
#include "controls/pda_filter_bar.h"
#include "controls/pda_search_field.h"
#include "screens/documents/document_detail_screen.h"
#include "screens/documents/document_row_delegate.h"
#include "toolkit/async_list_view.h"
#include "toolkit/pull_to_refresh.h"
#include "util/fire_and_forget.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kSkeletonRows = 5;
constexpr int kSkeletonRowHeight = 68;
} // namespace

// Both lambdas capture scope by value, because a page is made when a row is opened, after this
// constructor's reference parameter has gone. The outer one binds type and id; the inner one is
// the factory that openPage() receives.
DocumentsScreen::DocumentsScreen(const AppScope& scope, QWidget* parent)
    : Page(parent)
    , m_state(new DocumentsScreenState(
          scope, *this,
          [scope](const QString& type, qint64 id) -> PageFactory {
              return [scope, type, id] {
                  return std::make_unique<DocumentDetailScreen>(scope, type, id);
              };
          },
          this)) {
    setObjectName(u"documentsScreen"_s);
    setTitle(u"单据中心"_s);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_search = new PdaSearchField(u"单号 / 客户 / 供应商"_s);
    connect(m_search, &PdaSearchField::textChanged, m_state, &DocumentsScreenState::setKeyword);
    connect(m_search, &PdaSearchField::searchRequested, this, [this] { fireAndForget(m_state->load()); });
    connect(m_search, &PdaSearchField::cleared, this, [this] { fireAndForget(m_state->clearKeyword()); });
    m_filter = new PdaFilterBar(DocumentsScreenState::typeChips(), m_state->type(),
                                [this](const QString& type) { fireAndForget(m_state->setType(type)); });
    auto* top = new QVBoxLayout;
    top->setContentsMargins(16, 12, 16, 0);
    top->setSpacing(10);
    top->addWidget(m_search);
    top->addWidget(m_filter);
    column->addLayout(top);

    const auto load = [this] {
        fireAndForget(m_state->load());
    };
    m_list = new AsyncListView(m_state->documents());
    m_list->setObjectName(u"documentList"_s);
    m_list->setContentMargins({16, 12, 16, 16});
    m_list->setDelegate(new DocumentRowDelegate(*m_state));
    m_list->setSkeleton(kSkeletonRows, kSkeletonRowHeight);
    m_list->setEmptyState(new PdaEmptyState(u"没有找到符合条件的单据"_s, u"search_off"_s));
    m_list->setErrorState(new PdaEmptyState(QString(), u"wifi_off"_s, u"重试"_s, load));
    // The guarded pointer turns null once the state is deleted, and a pull then ends without
    // loading.
    m_list->pullToRefresh()->setRefreshAction(
        [state = QPointer<DocumentsScreenState>(m_state)]() -> QCoro::Task<void> {
            if (state)
                co_await state->load();
        });
    connect(m_list, &AsyncListView::rowActivated, this,
            [this](int row) { fireAndForget(m_state->openDocument(m_state->documents().at(row))); });
    column->addWidget(m_list, 1);
    setBody(content);

    // changed() also fires for edits of the keyword, so render() runs while the user types and
    // should stay cheap.
    connect(m_state, &DocumentsScreenState::changed, this, &DocumentsScreen::render);
    render();
    fireAndForget(m_state->load());
}

void DocumentsScreen::render() {
    m_filter->setCurrent(m_state->type());
}
