/*
 * Builds the counting page and keeps it in step with ScanScreenState and the stocktake session,
 * which do the counting itself. Codes come from the input field, from ScanFocusKeeper while a
 * sheet is open and from the camera, and end in the state's onCode(). Signals lead back: changed
 * refreshes figures and buttons through render(), recentChanged rebuilds the rows, and inputReset
 * readies the input for the next scan. The slots start the state's coroutines with
 * fireAndForget(), as none of them waits for a result. When the state needs an exact count, it
 * calls askCount().
 */
#include "screens/stocktake/scan_screen.h"

#include "components/data_display.h"
#include "components/feedback.h"
#include "controls/scan_focus_keeper.h"
#include "scan/camera_scan_page.h"
#include "screens/stocktake/quantity_sheet.h"
#include "screens/stocktake/recent_scan_row.h"
#include "state/stocktake_session.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/app_bar.h"
#include "toolkit/button.h"
#include "toolkit/circular_progress.h"
#include "toolkit/icon.h"
#include "toolkit/icon_button.h"
#include "toolkit/line_edit_actions.h"
#include "toolkit/linear_progress.h"
#include "toolkit/text_label.h"
#include "util/fire_and_forget.h"
#include "util/number_format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The go key of an on-screen keyboard.
class CodeLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        if (query == Qt::ImEnterKeyType)
            return int(Qt::EnterKeyGo);
        return QLineEdit::inputMethodQuery(query);
    }
};

QFrame* hairline(int indent = 0) {
    auto* line = new QFrame;
    line->setProperty("divider", true);
    line->setContentsMargins(indent, 0, 0, 0);
    return line;
}

// Returns the box and hands its labels back through `value` and `suffix`, so render() can fill
// them later; a null `suffix` means no second label. Aligning both on the baseline lets texts of
// size 22 and 13 stand on one line.
QWidget* metricBox(const QString& label, QLabel*& value, QLabel** suffix, const QString& objectName) {
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* caption = new TextLabel(label);
    caption->setFont(ErpText::font(12));
    setTextColor(caption, ErpThemeContext::erp().textMuted);
    column->addWidget(caption);
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    value = new TextLabel;
    value->setObjectName(objectName);
    value->setFont(ErpText::font(22, 700));
    row->addWidget(value, 0, Qt::AlignBaseline);
    if (suffix) {
        *suffix = new TextLabel;
        (*suffix)->setObjectName(objectName + u"Suffix"_s);
        (*suffix)->setFont(ErpText::font(13));
        setTextColor(*suffix, ErpThemeContext::erp().textMuted);
        row->addWidget(*suffix, 0, Qt::AlignBaseline);
    }
    row->addStretch(1);
    column->addLayout(row);
    return box;
}
} // namespace

ScanScreen::ScanScreen(AppScope scope, QWidget* parent)
    : Page(parent)
    , m_scope(scope) {
    setObjectName(u"scanScreen"_s);
    engine::Messenger& messenger = m_scope.messenger;
    // The page passes itself twice, as the state's screen host and as its host for the quantity
    // sheet. The factory builds a camera page only when it is called, and holds the messenger by
    // reference, so the messenger must outlive this page.
    m_state = new ScanScreenState(
        m_scope.stocktake, *this, *this, m_scope.feedback,
        [&messenger] { return std::make_unique<CameraScanPage>(messenger, u"扫商品条码"_s); }, this);

    m_pending = new ErpStatusBadge(QString(), ErpStatusKind::pending);
    m_pending->setObjectName(u"pendingBadge"_s);
    appBar()->addTrailingWidget(m_pending);

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildProgressPanel());
    column->addWidget(buildInputPanel());
    column->addWidget(hairline());

    auto* scroll = new QScrollArea;
    m_recentList = scroll;
    scroll->setObjectName(u"recentList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);
    m_recentBox = new QWidget;
    m_recentLayout = new QVBoxLayout(m_recentBox);
    m_recentLayout->setContentsMargins(0, 0, 0, 0);
    m_recentLayout->setSpacing(0);
    scroll->setWidget(m_recentBox);
    m_empty = new ErpEmptyState(u"等待扫码"_s, u"qr_code_2"_s);
    m_empty->setObjectName(u"waitingForScans"_s);
    m_empty->setDescription(u"扣动扫码枪扳机，或在上方手动输入商品编码"_s);
    m_empty->setCompact(true);
    // Both get the stretch because renderRecent() shows just one of them at a time, which then
    // fills the space under the input.
    column->addWidget(m_empty, 1);
    column->addWidget(scroll, 1);
    setBody(content);

    m_submit = new ErpButton(QString());
    m_submit->setObjectName(u"submitButton"_s);
    m_submit->setIconName(u"check"_s);
    m_submit->setFixedHeight(52);
    // Taps on the screen never take the focus from the scan input.
    m_submit->setFocusPolicy(Qt::NoFocus);
    connect(m_submit, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->submit()); });
    setBottomBar(m_submit);

    connect(m_state, &ScanScreenState::changed, this, &ScanScreen::render);
    connect(m_state, &ScanScreenState::recentChanged, this, &ScanScreen::renderRecent);
    connect(m_state, &ScanScreenState::inputReset, this, &ScanScreen::inputReset);
    connect(m_state, &ScanScreenState::cameraCode, this, [this](const QString& code) {
        // Remembered so that inputReset() can tell the camera's code, which it clears, from a code
        // being typed.
        m_cameraCode = code;
        m_edit->setText(code);
    });
    // The first fill comes last: both methods use the widgets and the state created above without
    // checking for null.
    render();
    renderRecent();
}

ScanScreen::~ScanScreen() = default;

QWidget* ScanScreen::buildProgressPanel() {
    auto* panel = new QWidget;
    panel->setObjectName(u"progressPanel"_s);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 14, 16, 12);
    column->setSpacing(10);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(16);
    figures->addWidget(metricBox(u"已盘商品"_s, m_scanned, &m_listed, u"scannedCount"_s), 1);
    figures->addWidget(metricBox(u"合计数量"_s, m_quantity, nullptr, u"scannedQty"_s), 1);
    column->addLayout(figures);
    m_progress = new LinearProgress;
    m_progress->setObjectName(u"countProgress"_s);
    m_progress->setBarHeight(6);
    m_progress->setTrackColor(ErpThemeContext::erp().border);
    column->addWidget(m_progress);
    return panel;
}

QWidget* ScanScreen::buildInputPanel() {
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(16, 4, 16, 12);
    column->setSpacing(8);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_edit = new CodeLineEdit;
    m_edit->setObjectName(u"scanEdit"_s);
    m_edit->setPlaceholderText(u"扫描条码 / 输入编码"_s);
    m_edit->setAccessibleName(u"扫描条码 / 输入编码"_s);
    m_edit->setMinimumHeight(56);
    m_edit->setFont(ErpText::font(16, 600));
    addLeadingIcon(m_edit, u"qr_code_scanner"_s, u"扫码"_s);
    // Prediction, auto-capitals and a pinyin composition would rewrite what the scanner types.
    m_edit->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferLatin);
    m_focus = new ScanFocusKeeper(m_edit);
    // A code scanned while a question is open waits for its answer.
    connect(m_focus, &ScanFocusKeeper::codeTypedUnderSheet, this,
            [this](const QString& code) { fireAndForget(m_state->onCode(code)); });
    connect(m_edit, &QLineEdit::returnPressed, this, &ScanScreen::codeEntered);
    row->addWidget(m_edit, 1);

    // Spinner and camera button share this place: render() shows the spinner while the state is
    // busy and the button otherwise.
    m_spinner = new CircularProgress(24, 3);
    m_spinner->setObjectName(u"scanBusy"_s);
    row->addWidget(m_spinner);
    m_camera = new IconButton(u"photo_camera"_s, u"相机扫码"_s);
    m_camera->setObjectName(u"cameraButton"_s);
    m_camera->setFocusPolicy(Qt::NoFocus);
    connect(m_camera, &QAbstractButton::clicked, this, [this] { fireAndForget(m_state->openCamera()); });
    row->addWidget(m_camera);
    column->addLayout(row);

    auto* hint = new QHBoxLayout;
    hint->setSpacing(6);
    hint->addWidget(new IconLabel(u"info_outline"_s, 16, ErpThemeContext::erp().textMuted));
    auto* text = new TextLabel(u"扫码枪按下扳机即可自动累加，无需点确认"_s);
    text->setObjectName(u"scanHint"_s);
    text->setFont(ErpText::font(12));
    text->setWordWrap(true);
    setTextColor(text, ErpThemeContext::erp().textMuted);
    hint->addWidget(text, 1);
    column->addLayout(hint);
    return panel;
}

void ScanScreen::codeEntered() {
    // The field is emptied at once: the scanner may already be typing the
    // next code while this one is stored.
    const QString code = m_edit->text();
    if (code.trimmed().isEmpty())
        return;
    m_edit->clear();
    // A code entered here ends the camera code's stay, so a later reset does not clear the field
    // on its account.
    m_cameraCode.clear();
    fireAndForget(m_state->onCode(code));
}

// Clears the field only if the camera's code still stands there unchanged. With "6901" from the
// camera and "69012" now in the field, something has been typed since and the text stays.
// openCamera() emits the reset before it hands over a new code, so that code is not wiped by its
// own arrival.
void ScanScreen::inputReset() {
    if (!m_cameraCode.isEmpty() && m_edit->text() == m_cameraCode)
        m_edit->clear();
    m_cameraCode.clear();
    m_focus->secureFocus();
}

// `request` is taken by value and so lives in the coroutine frame until the sheet has answered. An
// empty result means the sheet was cancelled or the page closed, which is different from a count
// of 0.
QCoro::Task<std::optional<double>> ScanScreen::askCount(CountRequest request) {
    co_return co_await QuantitySheet::ask(this, request.name, request.unit, request.initial,
                                          request.systemQty);
}

// Sets the shown figures afresh from the session and the state, so it can run on any changed
// signal. The session's own changed arrives here too, relayed by the state.
void ScanScreen::render() {
    const StocktakeSession& store = m_scope.stocktake;
    setTitle(store.taskName().value_or(u"盘点"_s));
    setSubtitle(store.warehouseName().value_or(QString()));
    m_pending->setVisible(store.pendingCount() > 0);
    m_pending->setBadge(u"待传 "_s + QString::number(store.pendingCount()), ErpStatusKind::pending);

    m_scanned->setText(QString::number(store.scannedCount()));
    m_listed->setText(u"/ "_s + QString::number(store.totalCount()));
    m_quantity->setText(formatQuantity(store.scannedQty(), DigitGrouping::Thousands));
    m_progress->setValue(store.progress());

    const bool busy = m_state->busy();
    m_spinner->setVisible(busy);
    m_camera->setVisible(!busy);

    // Flushing is reported by the session and submitting by this screen's state; either one blocks
    // the button. Otherwise 3 counted products give "提交盘点（3 项）", and with none counted or a code
    // in progress the button is disabled.
    if (store.flushing() || m_state->submitting()) {
        m_submit->setLabel(u"提交中…"_s);
        m_submit->setBusy(true);
        m_submit->setEnabled(false);
    } else {
        m_submit->setBusy(false);
        m_submit->setLabel(u"提交盘点（"_s + QString::number(store.scannedCount()) + u" 项）"_s);
        // A scan still being stored is part of the count: it lands first.
        m_submit->setEnabled(store.scannedCount() > 0 && !busy);
    }
    m_submit->setAccessibleName(m_submit->label());
}

void ScanScreen::renderRecent() {
    const auto& recent = m_state->recent();
    m_empty->setVisible(recent.isEmpty());
    m_recentList->setVisible(!recent.isEmpty());
    // Later, not now: the row whose tap led here may still be emitting.
    while (QLayoutItem* item = m_recentLayout->takeAt(0)) {
        // The trailing stretch is an item without a widget, hence the check.
        if (QWidget* widget = item->widget()) {
            // deleteLater() leaves the old row alive until the event loop runs; unless hidden, it
            // could still be painted among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (qsizetype i = 0; i < recent.size(); ++i) {
        if (i > 0)
            m_recentLayout->addWidget(hairline(16));
        auto* row = new RecentScanRow(recent.at(i));
        row->setObjectName(u"recentRow"_s);
        // `i` stays right while the row is shown, as a changed list emits recentChanged and
        // replaces the rows; editQuantity() checks the range as well.
        connect(row, &QAbstractButton::clicked, this,
                [this, i] { fireAndForget(m_state->editQuantity(int(i))); });
        m_recentLayout->addWidget(row);
    }
    // Takes up the space below, so a few rows stay at the top at their own height.
    m_recentLayout->addStretch(1);
}
