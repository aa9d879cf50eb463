/*
 * Shows one document as a spinner, an error with a retry button, or a scrolling header with line
 * cards. The constructor builds the three areas once, and render() switches between them whenever
 * the state emits changed(). Opening the screen, the refresh action and the retry button all call
 * load() on the state, whose signals lead back to render(). The header card is reused, while the
 * line cards are replaced.
 */
#include "screens/documents/document_detail_screen.h"

#include "controls/pda_empty_state.h"
#include "screens/documents/document_header_card.h"
#include "screens/documents/document_line_card.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon_button.h"
#include "util/fire_and_forget.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DocumentDetailScreen::DocumentDetailScreen(const AppScope& scope, const QString& type, qint64 id,
                                           QWidget* parent)
    : Page(parent)
    , m_state(new DocumentDetailState(scope.api, *this, type, id, this)) {
    setObjectName(u"documentDetailScreen"_s);
    IconButton* refresh = addAction(u"refresh"_s, u"刷新"_s, u"refreshButton"_s);
    connect(refresh, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->load()); });

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_spinner = new CircularProgress(40, 4);
    m_spinner->setObjectName(u"loadingIndicator"_s);
    column->addWidget(m_spinner, 1, Qt::AlignCenter);
    m_errorHolder = new QWidget;
    m_errorLayout = new QVBoxLayout(m_errorHolder);
    m_errorLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_errorHolder, 1);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(u"documentLines"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* cards = new QVBoxLayout(list);
    cards->setContentsMargins(16, 12, 16, 16);
    cards->setSpacing(10);
    m_header = new DocumentHeaderCard;
    cards->addWidget(m_header);
    // A layout of its own between the header and the stretch, so render() can append cards without
    // them landing below the stretch.
    m_cardLayout = new QVBoxLayout;
    m_cardLayout->setSpacing(10);
    cards->addLayout(m_cardLayout);
    cards->addStretch(1);
    m_scroll->setWidget(list);
    column->addWidget(m_scroll, 1);
    setBody(content);

    // Connected before load(), which emits changed() before its first wait. The direct render()
    // shows the spinner, as the state starts out loading.
    connect(m_state, &DocumentDetailState::changed, this, &DocumentDetailScreen::render);
    render();
    fireAndForget(m_state->load());
}

void DocumentDetailScreen::render() {
    const DocumentDetailState& state = *m_state;
    setTitle(state.title());
    const bool loading = state.loading();
    // Loading wins over the other two areas: during a refresh the spinner replaces the document,
    // although the state still holds it.
    const bool failed = !loading && state.error().has_value();
    m_spinner->setVisible(loading);
    m_errorHolder->setVisible(failed);
    m_scroll->setVisible(!loading && !failed && state.detail().has_value());
    if (failed)
        showError(*state.error());
    if (loading || !state.detail())
        return;
    m_header->setDocument(*state.detail());
    // Later, not now: the tap that led here may still be on its way.
    for (DocumentLineCard* card : m_cards) {
        // Deletion waits for the event loop, and a visible old card would take up room beside the
        // new ones until then.
        card->hide();
        card->deleteLater();
    }
    // Drops the pointers at once, so lineCards() does not hand out cards that are about to be
    // deleted.
    m_cards.clear();
    for (const DocumentDetailLine& line : state.detail()->lines) {
        auto* card = new DocumentLineCard(line);
        m_cardLayout->addWidget(card);
        card->show(); // now, not from the event loop: see syncLineCards()
        m_cards.push_back(card);
    }
}

void DocumentDetailScreen::showError(const QString& message) {
    // The same failure twice keeps the existing widget; only a different message builds a new one.
    if (m_errorState && message == m_shownError)
        return;
    m_shownError = message;
    if (m_errorState) {
        m_errorState->hide();
        m_errorState->deleteLater();
    }
    m_errorState =
        new PdaEmptyState(message, u"error_outline"_s, u"重试"_s, [this] { fireAndForget(m_state->load()); });
    m_errorState->setObjectName(u"loadError"_s);
    m_errorLayout->addWidget(m_errorState);
}
