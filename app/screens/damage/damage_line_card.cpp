/*
 * Lays out one line in the constructor: name, spec and quantity stacked at the left, the two
 * buttons at the right. The texts are copied into labels and the line itself is not kept, so a
 * changed line needs a new card, which DamageOutScreen::renderLines() makes.
 */
#include "screens/damage/damage_line_card.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon_button.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DamageLineCard::DamageLineCard(const DamageOutScreenState::Line& line, std::function<void()> onEdit,
                               std::function<void()> onRemove, QWidget* parent)
    : Card(parent) {
    setObjectName(u"damageLineCard"_s);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new ElidedLabel(line.name, 2);
    name->setObjectName(u"lineName"_s);
    name->setFont(ErpText::font(16, 700));
    texts->addWidget(name);
    // Without a spec there is no label at all, so no blank row is left and a lookup of "lineSpec"
    // finds nothing.
    if (!line.spec.isEmpty()) {
        auto* spec = new TextLabel(line.spec);
        spec->setObjectName(u"lineSpec"_s);
        spec->setFont(ErpText::font(13));
        setTextColor(spec, erp.textMuted);
        texts->addWidget(spec);
    }
    auto* quantity = new TextLabel(u"数量 "_s + formatQuantity(line.qty) + u" "_s + line.unit);
    quantity->setObjectName(u"lineQuantity"_s);
    quantity->setFont(ErpText::font(15, 600));
    texts->addWidget(quantity);
    // The stretch gives the texts all spare width and keeps the buttons at the right edge.
    row->addLayout(texts, 1);

    auto* edit = new IconButton(u"edit"_s, u"修改数量"_s);
    edit->setObjectName(u"editLineButton"_s);
    // Called unchecked, as is onRemove below, so both functions must be set. The call may lead to
    // this card being replaced while clicked() is still being emitted.
    connect(edit, &QAbstractButton::clicked, this, [onEdit = std::move(onEdit)] { onEdit(); });
    row->addWidget(edit, 0, Qt::AlignVCenter);
    auto* remove = new IconButton(u"delete"_s, u"删除"_s);
    remove->setObjectName(u"removeLineButton"_s);
    remove->setIconColor(erp.danger);
    connect(remove, &QAbstractButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
    row->addWidget(remove, 0, Qt::AlignVCenter);
    contentLayout()->addLayout(row);
}
