/*
 * Lays out one pick line as a card and fills it with the line's data. The constructor builds the
 * widgets and their fixed looks once; setLine() then changes only texts, colours and visibility,
 * so it can be called again after each scan or edit without rebuilding the card. The card keeps no
 * quantity itself: the picked figure is passed in, and a tap on the edit button only emits the
 * line's id.
 */
#include "screens/picking/pick_line_card.h"

#include "controls/pda_secondary_button.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"
#include "util/number_format.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
constexpr int kEditWidth = 130;
} // namespace

PickLineCard::PickLineCard(qint64 lineId, QWidget* parent)
    : Card(parent)
    , m_lineId(lineId)
    , m_name(new ElidedLabel(QString(), 2))
    , m_done(new IconLabel(u"check_circle"_s, 22, ErpThemeContext::erp().success))
    , m_spec(new TextLabel)
    , m_batch(new TextLabel)
    , m_required(new TextLabel)
    , m_picked(new TextLabel)
    , m_edit(new PdaSecondaryButton(
          u"改数量"_s, [this] { Q_EMIT editTapped(m_lineId); }, u"edit"_s)) {
    setObjectName(u"pickLineCard"_s);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    QVBoxLayout* column = contentLayout();
    column->setSpacing(6);

    auto* title = new QHBoxLayout;
    title->setSpacing(8);
    m_name->setObjectName(u"lineName"_s);
    m_name->setFont(ErpText::font(16, 700));
    // The stretch gives the name all the spare width and keeps the icon at the right edge.
    title->addWidget(m_name, 1);
    m_done->setObjectName(u"doneIcon"_s);
    title->addWidget(m_done, 0, Qt::AlignTop);
    column->addLayout(title);
    for (QLabel* label : {m_spec, m_batch}) {
        label->setFont(ErpText::font(13));
        setTextColor(label, erp.textMuted);
        column->addWidget(label);
    }
    m_spec->setObjectName(u"lineSpec"_s);
    m_batch->setObjectName(u"lineBatch"_s);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(12);
    auto* quantities = new QVBoxLayout;
    quantities->setSpacing(2);
    m_required->setObjectName(u"requiredQty"_s);
    m_required->setFont(ErpText::font(13));
    setTextColor(m_required, erp.textMuted);
    quantities->addWidget(m_required);
    m_picked->setObjectName(u"pickedQty"_s);
    m_picked->setFont(ErpText::font(18, 700));
    quantities->addWidget(m_picked);
    figures->addLayout(quantities, 1);
    m_edit->setObjectName(u"editButton"_s);
    m_edit->setFixedWidth(kEditWidth);
    // A tap on a card never takes the focus from the scan input.
    m_edit->setFocusPolicy(Qt::NoFocus);
    figures->addWidget(m_edit, 0, Qt::AlignVCenter);
    column->addLayout(figures);
}

void PickLineCard::setLine(const PickLine& line, double picked, bool editable) {
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    // Reaching the required quantity is enough: with 5 required, 4.5 is not done while 5 and 6
    // are. A line requiring 0 counts as done at once.
    const bool enough = picked >= line.requiredQty;
    m_name->setText(line.title());
    m_done->setVisible(enough);
    m_spec->setText(line.spec);
    // A hidden label takes no room in the layout, so a line without a spec leaves no blank row.
    m_spec->setVisible(!line.spec.isEmpty());
    QString batch;
    if (!line.batchNo.isEmpty()) {
        batch = u"批次 "_s + line.batchNo;
        // Looked at only inside the batch branch, so an expiry date without a batch number is not
        // shown. left(10) keeps the day of a value such as "2030-01-31T00:00:00", giving
        // "2030-01-31", and leaves a shorter text whole.
        if (!line.expiryDate.isEmpty())
            batch += u" · 效期 "_s + line.expiryDate.left(10);
    }
    m_batch->setText(batch);
    m_batch->setVisible(!batch.isEmpty());
    m_required->setText(u"应拣 "_s + formatQuantity(line.requiredQty) + u" "_s + line.unit);
    m_picked->setText(u"已拣 "_s + formatQuantity(picked));
    // A factor above 100 darkens in Qt; 120 divides the colour's brightness by 1.2.
    setTextColor(m_picked, enough ? erp.success : erp.warning.darker(120));
    m_edit->setVisible(editable);
    setAccessibleName(line.title());
}
