/*
 * Wraps a line edit with a clear button laid over its right end, and turns its events into the
 * signals the owner listens to. Each text change first updates the button and is then passed on.
 * The button is placed by hand, outside any layout, so it has to be moved whenever the edit is
 * resized or the button appears.
 */
#include "controls/pda_search_field.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/line_edit_actions.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>

using namespace Qt::StringLiterals;

namespace {
constexpr int kFieldHeight = 48;
constexpr int kClearButtonSize = 48;

// The on-screen keyboard's action key reads "search" instead of "done".
class SearchLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnterKeyType)
            return int(Qt::EnterKeySearch);
        return QLineEdit::inputMethodQuery(query);
    }
};
} // namespace

PdaSearchField::PdaSearchField(const QString& hint, QWidget* parent)
    : QWidget(parent)
    , m_edit(new SearchLineEdit(this))
    , m_clear(new IconButton(u"close"_s, u"清除"_s, m_edit)) {
    m_edit->setObjectName(u"searchEdit"_s);
    m_edit->setAccessibleName(hint);
    m_edit->setPlaceholderText(hint);
    m_edit->setFixedHeight(kFieldHeight);
    m_edit->setFont(ErpText::font(15));
    addLeadingIcon(m_edit, u"search"_s, u"搜索"_s);
    m_edit->installEventFilter(this);
    m_clear->setObjectName(u"clearButton"_s);
    // Hidden explicitly to match the empty box; otherwise it would appear together with the edit.
    m_clear->hide();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_edit);

    connect(m_edit, &QLineEdit::returnPressed, this, &PdaSearchField::searchRequested);
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        showClearButton(!text.isEmpty());
        Q_EMIT textChanged(text);
    });
    // clear() emits the text change first, so the owner gets textChanged with an empty string
    // before cleared().
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_edit->clear();
        m_edit->setFocus();
        Q_EMIT cleared();
    });
}

PdaSearchField::~PdaSearchField() {
    // The edit outlives this body; its last events must not reach a half-destroyed field.
    m_edit->removeEventFilter(this);
}

QString PdaSearchField::text() const {
    return m_edit->text();
}

bool PdaSearchField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::Resize)
        placeClearButton();
    return QWidget::eventFilter(watched, event);
}

void PdaSearchField::showClearButton(bool shown) {
    // isVisibleTo ignores whether the edit itself is on screen, so text set before the field is
    // shown still brings up the button. Typing further letters changes nothing and stops here.
    if (m_clear->isVisibleTo(m_edit) == shown)
        return;
    m_clear->setVisible(shown);
    // The text stops before the button instead of running under it.
    m_edit->setTextMargins(0, 0, shown ? kClearButtonSize : 0, 0);
    placeClearButton();
}

void PdaSearchField::placeClearButton() {
    // With both sizes at 48 the margin is 0: in an edit 300 wide the button sits at x = 252, y =
    // 0.
    const int margin = (kFieldHeight - kClearButtonSize) / 2;
    m_clear->move(m_edit->width() - kClearButtonSize - margin, (m_edit->height() - kClearButtonSize) / 2);
}
