/*
 * Shows one order line with two editable fields and hands edits to the owner's callbacks as text.
 * The row does not change a quantity or price by itself: new values come back through setLine. The
 * strings last written to the fields decide whether setLine touches them, and retire shuts off all
 * three callbacks for good.
 */
#include "modules/purchases/purchase_line_row.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/number_edit.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// The field has no parent yet; adding it to the row's layout gives it one.
NumberEdit* lineField(const QString& objectName, const QString& accessibleName, int width) {
    auto* field = new NumberEdit(NumberEdit::Mode::decimal);
    field->setObjectName(objectName);
    field->setAccessibleName(accessibleName);
    field->setStrict(true, false);
    field->setAlignment(Qt::AlignCenter);
    field->setFixedWidth(width);
    return field;
}
} // namespace

PurchaseLineRow::PurchaseLineRow(const PurchaseCreateViewState::Line& line, Actions actions, bool divided,
                                 QWidget* parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_productId(line.productId)
    , m_name(new ElidedLabel)
    , m_subtotal(new TextLabel)
    , m_quantity(lineField(u"quantityField"_s, u"数量"_s, 64))
    // Wider than the quantity: a price such as 1234.56 must show whole
    // inside the fields' padding.
    , m_price(lineField(u"priceField"_s, u"单价"_s, 96))
    , m_remove(new IconButton(u"close"_s, u"移除"_s))
    , m_divided(divided) {
    setObjectName(u"purchaseLine"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(8);
    // The labels get this widget as their parent once row takes texts in through addLayout.
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name->setObjectName(u"lineName"_s);
    m_name->setFont(ErpText::font(14, 600));
    texts->addWidget(m_name);
    m_subtotal->setObjectName(u"lineSubtotal"_s);
    ErpText::money(12, 500, ErpThemeContext::erp().textSubtle).applyTo(m_subtotal);
    texts->addWidget(m_subtotal);
    row->addLayout(texts, 1);
    row->addWidget(m_quantity);
    row->addWidget(m_price);
    m_remove->setObjectName(u"removeLineButton"_s);
    row->addWidget(m_remove);

    // The shown text must be forgotten before submit, because the callback may call setLine at
    // once. With "2" shown and a rejected edit in the field, the comparison is then "2" against
    // empty, so "2" is written back.
    connect(m_quantity, &QLineEdit::editingFinished, this, [this] {
        // Whatever the state makes of the text, the field shows the value after it.
        m_shownQuantity.clear();
        submit(m_actions.quantity, m_quantity);
    });
    connect(m_price, &QLineEdit::editingFinished, this, [this] {
        m_shownPrice.clear();
        submit(m_actions.price, m_price);
    });
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (!m_retired && m_actions.remove)
            m_actions.remove();
    });
    setLine(line);
}

void PurchaseLineRow::setLine(const PurchaseCreateViewState::Line& line) {
    m_name->setText(line.name);
    m_name->setAccessibleName(line.name);
    m_subtotal->setText(formatMoney(line.subtotal()));
    m_subtotal->setAccessibleName(m_subtotal->text());
    const QString quantity = formatQuantity(line.qty);
    // Compares with the text last written, not with the field's content. While "5" is being typed
    // over "2", a redraw that still brings "2" leaves the "5" alone.
    if (quantity != m_shownQuantity) {
        m_shownQuantity = quantity;
        m_quantity->setText(quantity);
    }
    const QString price = formatQuantity(line.price);
    if (price != m_shownPrice) {
        m_shownPrice = price;
        m_price->setText(price);
    }
}

void PurchaseLineRow::retire() {
    m_retired = true;
}

void PurchaseLineRow::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (!m_divided)
        return;
    QPainter painter(this);
    // The line is one pixel high and lies inside the 8 pixel top margin, clear of the fields.
    painter.fillRect(QRect(0, 0, width(), 1), ErpThemeContext::erp().border);
}

QString PurchaseLineRow::subtotalText() const {
    return m_subtotal->text();
}

void PurchaseLineRow::submit(const std::function<void(const QString&)>& action, const NumberEdit* field) {
    // An unset callback is skipped, since calling an empty std::function throws. The text goes out
    // trimmed but unparsed, even when empty.
    if (!m_retired && action)
        action(field->text().trimmed());
}
