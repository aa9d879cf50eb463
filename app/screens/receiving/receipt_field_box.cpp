/*
 * A tappable box with a small label above a value, used as a button whose content is child widgets
 * and whose background it paints itself. The look sets the value's font and colour at once and the
 * fill and border at the next paint. Whether taps count depends on setEditable, not on the
 * widget's enabled state.
 */
#include "screens/receiving/receipt_field_box.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReceiptFieldBox::ReceiptFieldBox(const QString& label, QWidget* parent)
    : QAbstractButton(parent)
    , m_label(new TextLabel(label))
    , m_value(new ElidedLabel)
    , m_editIcon(new IconLabel(u"edit"_s, 18, ErpThemeContext::erp().textMuted)) {
    // A tap edits the value; the keyboard focus stays with the scan input.
    setFocusPolicy(Qt::NoFocus);
    m_label->setFont(ErpText::font(12));
    setTextColor(m_label, ErpThemeContext::erp().textMuted);
    m_value->setObjectName(u"fieldValue"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 10, 8);
    row->setSpacing(6);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    column->addWidget(m_label);
    column->addWidget(m_value);
    row->addLayout(column, 1);
    row->addWidget(m_editIcon, 0, Qt::AlignVCenter);
    m_editIcon->hide();
    // Needs m_value to exist, and gives it its font and colour before a caller chooses another
    // look.
    setLook(Look::plain);
}

void ReceiptFieldBox::setValue(const QString& value) {
    m_value->setText(value);
    updateAccessibleName();
}

QString ReceiptFieldBox::value() const {
    return m_value->text();
}

void ReceiptFieldBox::setLook(Look look) {
    m_look = look;
    const ErpTheme& theme = ErpThemeContext::theme();
    m_value->setFont(ErpText::font(16, look == Look::emphasized ? 700 : 500));
    QColor color = theme.onSurface;
    if (look == Look::alert)
        color = theme.erp.danger.darker(130);
    else if (look == Look::muted)
        color = theme.erp.textMuted;
    setTextColor(m_value, color);
    // The fill and border are drawn from m_look in paintEvent, so the box itself must be repainted
    // too.
    update();
}

void ReceiptFieldBox::setEditable(bool editable) {
    m_editable = editable;
    m_editIcon->setVisible(editable);
    setCursor(editable ? Qt::PointingHandCursor : Qt::ArrowCursor);
    updateAccessibleName();
}

// The name joins label and value, so it must be renewed whenever the value changes.
void ReceiptFieldBox::updateAccessibleName() {
    setAccessibleName(m_label->text() + u" "_s + m_value->text());
}

// The size comes from the layout, which knows the child widgets.
QSize ReceiptFieldBox::sizeHint() const {
    return layout()->sizeHint();
}

// Refusing the hit keeps a read-only box from being pressed or clicked, while it stays enabled and
// is not greyed out.
bool ReceiptFieldBox::hitButton(const QPoint& pos) const {
    return m_editable && rect().contains(pos);
}

void ReceiptFieldBox::paintEvent(QPaintEvent*) {
    const ErpTheme& theme = ErpThemeContext::theme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = withAlpha(theme.onSurface, 0.05);
    if (m_look == Look::emphasized)
        fill = withAlpha(theme.primary, 0.08);
    if (isDown())
        fill = fill.darker(106);
    painter.setBrush(fill);
    if (m_look == Look::alert)
        painter.setPen(QPen(theme.erp.danger, 1.5));
    else
        painter.setPen(Qt::NoPen);
    // The inset is half the 1.5 px pen, so that the alert border lies fully inside the widget and
    // is not cut off.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), ErpRadius::box,
                            ErpRadius::box);
}
