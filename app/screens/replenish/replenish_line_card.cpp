/*
 * Builds the card for one line: name and optional spec with a delete button, three stock figures,
 * and the quantity field. The line is read only during construction, so later changes to it show
 * up only when a new card is made. Edits and removal leave through the two callbacks, and the card
 * itself changes no data.
 */
#include "screens/replenish/replenish_line_card.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/number_edit.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// A small grey label above a figure with its unit.
QLayout* metricColumn(const QString& objectName, const QString& label, double value, const QString& unit,
                      const QColor& color) {
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    auto* caption = new TextLabel(label);
    caption->setFont(ErpText::font(12));
    setTextColor(caption, ErpThemeContext::erp().textMuted);
    column->addWidget(caption);
    auto* figure = new TextLabel(formatQuantity(value) + u" "_s + unit);
    figure->setObjectName(objectName);
    figure->setFont(ErpText::font(16, 700));
    // An invalid colour, such as the default QColor() passed for stock and safety stock, leaves
    // the label with its own colour.
    if (color.isValid())
        setTextColor(figure, color);
    // Caption and figure are separate labels, so the figure's accessible name carries both and
    // makes sense when read alone.
    figure->setAccessibleName(label + u" "_s + figure->text());
    column->addWidget(figure);
    return column;
}
} // namespace

ReplenishLineCard::ReplenishLineCard(const ReplenishScreenState::Line& line,
                                     std::function<void(const QString&)> onQuantityText,
                                     std::function<void()> onRemove, QWidget* parent)
    : Card(parent)
    , m_quantity(new NumberEdit(NumberEdit::Mode::decimal)) {
    setObjectName(u"replenishLineCard"_s);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    QVBoxLayout* column = contentLayout();
    column->setSpacing(10);

    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = new ElidedLabel(line.name, 2);
    name->setObjectName(u"lineName"_s);
    name->setFont(ErpText::font(16, 700));
    texts->addWidget(name);
    // Without a spec no label is added, so the name is not followed by an empty row and its
    // spacing.
    if (!line.spec.isEmpty()) {
        auto* spec = new TextLabel(line.spec);
        spec->setObjectName(u"lineSpec"_s);
        spec->setFont(ErpText::font(13));
        setTextColor(spec, erp.textMuted);
        texts->addWidget(spec);
    }
    head->addLayout(texts, 1);
    auto* remove = new IconButton(u"delete"_s, u"删除"_s);
    remove->setObjectName(u"removeLineButton"_s);
    remove->setIconColor(erp.danger);
    // The callback is called without a check, and an empty std::function would throw, so callers
    // must pass a real one. The same holds for onQuantityText.
    connect(remove, &QAbstractButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    head->addWidget(remove, 0, Qt::AlignTop);
    column->addLayout(head);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(8);
    figures->addLayout(metricColumn(u"stockFigure"_s, u"现有现货"_s, line.stockQty, line.unit, QColor()), 1);
    figures->addLayout(metricColumn(u"safetyFigure"_s, u"安全库存"_s, line.safetyQty, line.unit, QColor()),
                       1);
    // Only a suggestion above 0 gets the warning colour: 8 stands out, while 0 is muted because
    // there is nothing to restock.
    figures->addLayout(metricColumn(u"suggestFigure"_s, u"建议补货"_s, line.suggestQty, line.unit,
                                    line.suggestQty > 0 ? erp.warning : erp.textMuted),
                       1);
    column->addLayout(figures);

    auto* request = new QHBoxLayout;
    request->setSpacing(12);
    auto* label = new TextLabel(u"申请数量"_s);
    label->setFont(ErpText::font(14, 600));
    label->setBuddy(m_quantity);
    request->addWidget(label);
    m_quantity->setObjectName(u"requestQtyField"_s);
    m_quantity->setAccessibleName(u"申请数量"_s);
    m_quantity->setAlignment(Qt::AlignCenter);
    m_quantity->setFont(ErpText::font(18, 700));
    m_quantity->setSuffix(line.unit);
    // The text is set before textChanged is connected, so filling in the initial quantity is not
    // reported as an edit by the user.
    m_quantity->setText(formatQuantity(line.requestQty));
    connect(m_quantity, &QLineEdit::textChanged, this,
            [onQuantityText = std::move(onQuantityText)](const QString& text) { onQuantityText(text); });
    request->addWidget(m_quantity, 1);
    column->addLayout(request);
}
