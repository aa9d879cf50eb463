/*
 * Builds a task card out of widgets in one horizontal row: a tinted icon square, the name over a
 * line of details, and a start button. Everything is set once from the summary in the constructor,
 * which keeps no reference to it. The button's click and a left release on the card itself both
 * end in startRequested(), so a listener needs a single connection.
 */
#include "screens/stocktake/count_task_card.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/button.h"
#include "toolkit/elided_label.h"
#include "toolkit/icon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CountTaskCard::CountTaskCard(const CountTaskSummary& task, QWidget* parent)
    : QFrame(parent) {
    const ErpTheme& theme = ErpThemeContext::theme();
    setObjectName(u"taskCard"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(task.name);
    // The #taskCard selector ties the border to this frame by its object name; a bare QFrame rule
    // would also reach the labels inside, since QLabel is a QFrame.
    setStyleSheet(u"QFrame#taskCard { background: %1; border: 1px solid %2; border-radius: 12px; }"_s.arg(
        cssColor(theme.surface), cssColor(theme.erp.border)));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 12, 12);
    row->setSpacing(12);

    auto* square = new QFrame;
    square->setObjectName(u"taskIcon"_s);
    square->setFixedSize(40, 40);
    square->setStyleSheet(u"QFrame#taskIcon { background: %1; border-radius: 10px; border: none; }"_s.arg(
        cssColor(withAlpha(theme.primary, 0.12))));
    auto* squareLayout = new QHBoxLayout(square);
    squareLayout->setContentsMargins(0, 0, 0, 0);
    squareLayout->addWidget(new IconLabel(u"fact_check"_s, 22, theme.primary), 0, Qt::AlignCenter);
    row->addWidget(square, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* name = new ElidedLabel(task.name);
    name->setObjectName(u"taskName"_s);
    name->setFont(ErpText::font(15, 600));
    texts->addWidget(name);
    QStringList meta;
    // Absent parts are skipped before the join, so a task with just a date shows that date without
    // a leading gap. The warehouse icon below depends on the same test.
    if (task.warehouseName)
        meta << *task.warehouseName;
    if (!task.createdDate.isEmpty())
        meta << task.createdDate;
    m_meta = meta.join(u"  "_s);
    auto* metaRow = new QHBoxLayout;
    metaRow->setSpacing(4);
    if (task.warehouseName)
        metaRow->addWidget(new IconLabel(u"warehouse"_s, 14, theme.erp.textMuted));
    auto* metaText = new ElidedLabel(m_meta);
    metaText->setObjectName(u"taskMeta"_s);
    metaText->setFont(ErpText::micro().font);
    setTextColor(metaText, theme.erp.textMuted);
    metaRow->addWidget(metaText, 1);
    texts->addLayout(metaRow);
    // The texts take all the spare width, which keeps the button at the right edge; long names are
    // elided.
    row->addLayout(texts, 1);

    m_start = new ErpButton(u"开始"_s);
    m_start->setObjectName(u"startButton"_s);
    connect(m_start, &QAbstractButton::clicked, this, &CountTaskCard::startRequested);
    row->addWidget(m_start, 0, Qt::AlignVCenter);
}

void CountTaskCard::mouseReleaseEvent(QMouseEvent* event) {
    QFrame::mouseReleaseEvent(event);
    // The position check lets the operator cancel by sliding off the card before letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT startRequested();
}
