/*
 * Offers a list of choices in a bottom sheet and hands back the index of the tapped one. The
 * constructor builds either a single text for an empty list or a scrolling column of rows. A tap
 * stores the index and accepts the sheet, which lets the waiting ask() go on and return it.
 */
#include "toolkit/choice_sheet.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/list_tile.h"
#include "toolkit/text_label.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ChoiceSheet::ChoiceSheet(QWidget* context, const ChoiceRequest& request)
    : ModalSheet(context, Kind::bottomSheet) {
    setObjectName(u"choiceSheet"_s);
    setTitle(request.title);
    if (request.items.isEmpty()) {
        auto* empty = new TextLabel(request.emptyText, panel());
        empty->setObjectName(u"emptyLabel"_s);
        empty->setWordWrap(true);
        empty->setAlignment(Qt::AlignCenter);
        empty->setMinimumHeight(96);
        ErpText::body().withColor(ErpThemeContext::erp().textMuted).applyTo(empty);
        contentLayout()->addWidget(empty);
        return;
    }
    auto* area = new QScrollArea(panel());
    area->setObjectName(u"choiceList"_s);
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* list = new QWidget;
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(4);
    for (qsizetype i = 0; i < request.items.size(); ++i) {
        const ChoiceItem& item = request.items[i];
        auto* row = new ListTile(item.icon, item.title, item.subtitle, list);
        row->setObjectName(u"choiceItem"_s);
        row->setDetail(item.detail);
        row->setChevron(request.chevrons);
        row->setIconColor(ErpThemeContext::theme().primary);
        // Captures the index by value; `item` refers into the request, which need not outlive the
        // constructor. The index is stored before accept(), since ask() reads it once the sheet
        // has ended.
        connect(row, &ListTile::clicked, this, [this, i] {
            m_chosen = int(i);
            accept();
        });
        rows->addWidget(row);
        m_rows.append(row);
    }
    rows->addStretch(1);
    area->setWidget(list);
    list->setAutoFillBackground(false);
    contentLayout()->addWidget(area, 1);
}

QCoro::Task<std::optional<int>> ChoiceSheet::ask() {
    const int result = co_await run();
    // Any result but Accepted gives no value, which keeps a dismissed sheet distinct from index 0.
    co_return result == Accepted ? m_chosen : std::nullopt;
}
