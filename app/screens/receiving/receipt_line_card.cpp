/*
 * Shows one receipt line as a card and reports taps on its boxes, without changing any data
 * itself. The constructor lays out the widgets and wires the taps to signals that carry the line's
 * id; setLine() then writes the texts, looks and editability and can be called again whenever the
 * figures change. Names and expected quantity come from the line, while received quantity, batch
 * and dates come from the figures passed beside it. A flash is a tint on the card that a timer
 * takes away again.
 */
#include "screens/receiving/receipt_line_card.h"

#include "controls/pda_diff_text.h"
#include "screens/receiving/receipt_field_box.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {
constexpr auto kFlashTime = 1500ms;

// Keeps an empty batch or date box from looking blank by showing a placeholder. The placeholder
// becomes the box's value, so value() on such a box gives 未填写, not an empty string.
QString orUnfilled(const QString& text) {
    return text.isEmpty() ? u"未填写"_s : text;
}

QString withUnit(double quantity, const QString& unit) {
    return formatQuantity(quantity) + u" "_s + unit;
}
} // namespace

// The widgets are made without a parent and get one when their layouts take them in. The timer
// goes into no layout, so it is given the card as its parent and is deleted with it.
ReceiptLineCard::ReceiptLineCard(qint64 lineId, QWidget* parent)
    : Card(parent)
    , m_lineId(lineId)
    , m_name(new ElidedLabel(QString(), 2))
    , m_spec(new TextLabel)
    , m_expiredTag(new TextLabel(u"已过期"_s))
    , m_expected(new ReceiptFieldBox(u"应到"_s))
    , m_received(new ReceiptFieldBox(u"实收"_s))
    , m_diff(new PdaDiffText(0, QString()))
    , m_batch(new ReceiptFieldBox(u"批次号"_s))
    , m_production(new ReceiptFieldBox(u"生产日期"_s))
    , m_expiry(new ReceiptFieldBox(u"到期日"_s))
    , m_flashTimer(new QTimer(this)) {
    setObjectName(u"receiptLineCard"_s);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    QVBoxLayout* column = contentLayout();
    column->setSpacing(10);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    m_name->setObjectName(u"lineName"_s);
    m_name->setFont(ErpText::font(17, 700));
    names->addWidget(m_name);
    m_spec->setObjectName(u"lineSpec"_s);
    m_spec->setFont(ErpText::font(13));
    setTextColor(m_spec, erp.textMuted);
    names->addWidget(m_spec);
    // The names take the spare width, and the tag beside them keeps its own size at the top, level
    // with the first line of a name that wraps to two.
    title->addLayout(names, 1);
    m_expiredTag->setObjectName(u"expiredTag"_s);
    m_expiredTag->setFont(ErpText::font(12, 600));
    m_expiredTag->setStyleSheet(ErpWidgetStyle::pill(erp.danger, 0.4, QMargins(6, 2, 6, 2)));
    title->addWidget(m_expiredTag, 0, Qt::AlignTop);
    column->addLayout(title);

    auto* quantities = new QHBoxLayout;
    quantities->setSpacing(10);
    m_expected->setObjectName(u"expectedBox"_s);
    m_expected->setLook(ReceiptFieldBox::Look::muted);
    m_received->setObjectName(u"receivedBox"_s);
    m_received->setLook(ReceiptFieldBox::Look::emphasized);
    quantities->addWidget(m_expected, 1);
    quantities->addWidget(m_received, 1);
    column->addLayout(quantities);

    auto* diff = new QHBoxLayout;
    // The caption ends in a space of its own, which is the gap before the difference.
    diff->setSpacing(0);
    auto* caption = new TextLabel(u"差异 "_s);
    caption->setFont(ErpText::font(13));
    setTextColor(caption, erp.textMuted);
    diff->addWidget(caption);
    m_diff->setObjectName(u"lineDiff"_s);
    diff->addWidget(m_diff);
    diff->addStretch(1);
    column->addLayout(diff);

    auto* divider = new QFrame;
    divider->setProperty("divider", true);
    column->addWidget(divider);

    m_batch->setObjectName(u"batchBox"_s);
    m_production->setObjectName(u"productionBox"_s);
    m_expiry->setObjectName(u"expiryBox"_s);
    for (ReceiptFieldBox* box : {m_batch, m_production, m_expiry})
        column->addWidget(box);

    m_flashTimer->setSingleShot(true);
    m_flashTimer->setInterval(kFlashTime);
    // Ending the flash clears the card's whole own style sheet, so a lasting style set directly on
    // the card would vanish with the tint.
    connect(m_flashTimer, &QTimer::timeout, this, [this] { setStyleSheet(QString()); });

    // The expected box gets no connection here and is also left out of the editable boxes in
    // setLine(): it is for reading alone.
    connect(m_received, &QAbstractButton::clicked, this, [this] { Q_EMIT receivedTapped(m_lineId); });
    connect(m_batch, &QAbstractButton::clicked, this, [this] { Q_EMIT batchTapped(m_lineId); });
    connect(m_production, &QAbstractButton::clicked, this,
            [this] { Q_EMIT dateTapped(m_lineId, ReceiptDetailScreenState::DateField::production); });
    connect(m_expiry, &QAbstractButton::clicked, this,
            [this] { Q_EMIT dateTapped(m_lineId, ReceiptDetailScreenState::DateField::expiry); });
}

void ReceiptLineCard::setLine(const ReceiptLine& line, const ReceiptDetailScreenState::Figures& figures,
                              bool editable) {
    m_name->setText(line.title());
    m_spec->setText(line.spec);
    // A hidden label takes no room in the layout, so a product without a spec leaves no gap under
    // its name.
    m_spec->setVisible(!line.spec.isEmpty());
    m_expiredTag->setVisible(figures.expired);
    m_expected->setValue(withUnit(line.expectedQty, line.unit));
    m_received->setValue(withUnit(figures.received, line.unit));
    // Received minus expected: 8 received of 10 gives -2, a shortage, and 12 of 10 gives 2, a
    // surplus.
    m_diff->setDifference(figures.received - line.expectedQty, line.unit);
    m_batch->setValue(orUnfilled(figures.batch));
    // The date is cut first and tested for emptiness afterwards, so a date that dateOnly() turns
    // into an empty text also gets the placeholder.
    m_production->setValue(orUnfilled(ReceiptDetailScreenState::dateOnly(figures.production)));
    m_expiry->setValue(orUnfilled(ReceiptDetailScreenState::dateOnly(figures.expiry)));
    // Both cases are set, because the same card is filled again after a change: an expiry date put
    // right must lose its red outline.
    m_expiry->setLook(figures.expired ? ReceiptFieldBox::Look::alert : ReceiptFieldBox::Look::plain);
    for (ReceiptFieldBox* box : {m_received, m_batch, m_production, m_expiry})
        box->setEditable(editable);
    setAccessibleName(line.title());
}

// Starting a running timer begins its time anew, so a second flash 1000 ms after the first keeps
// the tint until 2500 ms rather than 1500 ms.
void ReceiptLineCard::flash() {
    setTint(ErpThemeContext::theme().primary, 0.08, 0.7);
    m_flashTimer->start();
}

bool ReceiptLineCard::isFlashing() const {
    return m_flashTimer->isActive();
}
