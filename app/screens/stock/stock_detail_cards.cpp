/*
 * Builds the two cards of a product's stock page, one by warehouse and one by batch, from plain
 * rows. The card functions create a StockPill or StockBatchBox per figure or batch, and show a
 * grey note instead when there are no rows. Colours and texts are set once at construction, so new
 * data means building new cards.
 */
#include "screens/stock/stock_detail_cards.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/card.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
TextLabel* heading(const QString& text) {
    auto* label = new TextLabel(text);
    label->setFont(ErpText::font(15, 700));
    label->setAccessibleName(text);
    return label;
}

TextLabel* greyNote(const QString& text, int pointSize) {
    auto* label = new TextLabel(text);
    label->setFont(ErpText::font(pointSize));
    label->setWordWrap(true);
    setTextColor(label, ErpThemeContext::erp().textSubtle);
    label->setAccessibleName(text);
    return label;
}
} // namespace

// The far tone leaves the switch and takes the subtle grey at the end, which also serves as the
// fallback for a value outside the enumeration.
QColor expiryToneColor(ExpiryText::Tone tone) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    switch (tone) {
    case ExpiryText::Tone::expired:
        return erp.danger;
    case ExpiryText::Tone::soon:
        return erp.warning;
    case ExpiryText::Tone::far:
        break;
    }
    return erp.textSubtle;
}

// The figure is formatted once, in the initialiser, and the accessible name reads it back from the
// label, so the text shown and the text read out cannot differ.
StockPill::StockPill(const QString& label, double value, const QColor& color, QWidget* parent)
    : QFrame(parent)
    , m_value(new TextLabel(formatQuantity(value))) {
    setObjectName(u"stockPill"_s);
    // The style is built from the object name, so the name has to be set before this line.
    setStyleSheet(ErpWidgetStyle::box(objectName(), withAlpha(color, 0.12), ErpRadius::chip));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(0);
    auto* name = new TextLabel(label + u" "_s);
    name->setFont(ErpText::font(12));
    setTextColor(name, color);
    row->addWidget(name);
    m_value->setObjectName(u"pillValue"_s);
    m_value->setFont(ErpText::font(13, 700));
    setTextColor(m_value, color);
    row->addWidget(m_value);
    // The stretch takes up the spare width, so the label and the figure stay together on the left
    // when the pill is wider than its text.
    row->addStretch(1);
    setAccessibleName(label + u" "_s + m_value->text());
}

// The box and the quantity go by batch.expired, while the expiry line goes by the tone that
// expiryText() works out from the date, the days left and the same flag.
StockBatchBox::StockBatchBox(const StockBatch& batch, QWidget* parent)
    : QFrame(parent)
    , m_batch(new TextLabel(batch.batchNo))
    , m_expiry(new TextLabel)
    , m_quantity(new TextLabel(formatQuantity(batch.quantity))) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    setObjectName(u"batchBox"_s);
    // As in the pill, the style needs the object name set just above. Only the fill and the
    // outline differ between the two cases.
    setStyleSheet(batch.expired
                      ? ErpWidgetStyle::box(objectName(), erp.dangerSoft, ErpRadius::control, erp.danger)
                      : ErpWidgetStyle::box(objectName(), erp.surfaceRaised, ErpRadius::control, erp.border));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_batch->setObjectName(u"batchNo"_s);
    m_batch->setFont(ErpText::font(14, 600));
    texts->addWidget(m_batch);
    const ExpiryText expiry = expiryText(batch.expiryDate, batch.daysToExpiry, batch.expired);
    m_expiry->setObjectName(u"batchExpiry"_s);
    m_expiry->setText(expiry.text);
    m_expiry->setFont(ErpText::font(12, expiry.tone == ExpiryText::Tone::expired ? 700 : 400));
    setTextColor(m_expiry, expiryToneColor(expiry.tone));
    texts->addWidget(m_expiry);
    // The texts take the spare width, which pushes the quantity to the right edge.
    row->addLayout(texts, 1);
    m_quantity->setObjectName(u"batchQuantity"_s);
    m_quantity->setFont(ErpText::font(16, 700));
    // Otherwise no colour is set and the label keeps its default.
    if (batch.expired)
        setTextColor(m_quantity, erp.danger);
    row->addWidget(m_quantity, 0, Qt::AlignRight | Qt::AlignVCenter);
    setAccessibleName(batch.batchNo + u" "_s + expiry.text + u" "_s + m_quantity->text());
}

// The card is returned without a parent: the caller has to put it in a layout or delete it.
QWidget* warehouseStockCard(const std::vector<WarehouseStock>& warehouses) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    auto* card = new Card;
    card->setObjectName(u"warehouseCard"_s);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(10);
    if (warehouses.empty()) {
        column->addWidget(greyNote(u"各仓库均无库存"_s, 14));
        return card;
    }
    column->addWidget(heading(u"多仓库分布"_s));
    for (const WarehouseStock& warehouse : warehouses) {
        auto* title = new TextLabel(warehouse.title);
        title->setObjectName(u"warehouseTitle"_s);
        title->setFont(ErpText::font(14, 600));
        title->setAccessibleName(warehouse.title);
        column->addWidget(title);
        auto* pills = new QHBoxLayout;
        pills->setSpacing(8);
        // The equal stretch of 1 shares the row evenly among the three pills, so the figures of
        // different warehouses line up in columns.
        pills->addWidget(new StockPill(u"账面"_s, warehouse.onHand, erp.textMuted), 1);
        pills->addWidget(new StockPill(u"占用"_s, warehouse.locked, erp.warning), 1);
        pills->addWidget(new StockPill(u"可出库"_s, warehouse.available, erp.success), 1);
        column->addLayout(pills);
    }
    return card;
}

// Returned without a parent, like the warehouse card. Nothing is sorted here, so the heading and
// the note about the order are true only if the caller passes the batches with the earliest expiry
// first.
QWidget* stockBatchCard(const std::vector<StockBatch>& batches) {
    auto* card = new Card;
    card->setObjectName(u"batchCard"_s);
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(8);
    if (batches.empty()) {
        column->addWidget(greyNote(u"无批次记录（该商品可能未启用批次管理）"_s, 14));
        return card;
    }
    column->addWidget(heading(u"批次明细（FEFO 顺序）"_s));
    column->addWidget(greyNote(u"按到期日从早到晚排列，出库时优先消耗上面的批次"_s, 12));
    for (const StockBatch& batch : batches)
        column->addWidget(new StockBatchBox(batch));
    return card;
}
