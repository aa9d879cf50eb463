/*
 * Builds one chip per entry inside a sideways-scrolling strip and passes each tap to the owner's
 * callback. A tap changes no chip by itself: the selection moves when setCurrent is called.
 */
#include "controls/pda_filter_bar.h"

#include "toolkit/sideways_scroll.h"

#include "tokens/typography.h"
#include "toolkit/choice_chip.h"

#include <QHBoxLayout>
#include <QScrollArea>

using namespace Qt::StringLiterals;

PdaFilterBar::PdaFilterBar(const Entries& entries, const QString& current,
                           std::function<void(const QString&)> onChange, QWidget* parent)
    : QWidget(parent)
    , m_entries(entries)
    , m_onChange(std::move(onChange)) {
    setObjectName(u"filterBar"_s);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    enableSidewaysScrolling(scroller);
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    int height = 0;
    for (const auto& [label, value] : m_entries) {
        auto* chip = new ChoiceChip(label, strip);
        chip->setObjectName(u"filterChip"_s);
        chip->setFont(ErpText::font(14, 500));
        // Each handler keeps its own copy of the value, since it runs long after the loop has
        // ended.
        const QString chosen = value;
        connect(chip, &ChoiceChip::clicked, this, [this, chosen] {
            if (m_onChange)
                m_onChange(chosen);
        });
        row->addWidget(chip);
        m_chips.append(chip);
        height = std::max(height, chip->sizeHint().height());
    }
    row->addStretch(1);
    scroller->setWidget(strip);
    // QScrollArea::setWidget switches the background fill on, so it can only be turned off after
    // that call.
    strip->setAutoFillBackground(false);
    // The tallest chip sets the height, with 40 as the floor: chips of 32 give 40, chips of 46
    // give 46.
    scroller->setFixedHeight(std::max(height, 40));
    outer->addWidget(scroller);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCurrent(current);
}

void PdaFilterBar::setCurrent(const QString& value) {
    // Chips and entries share their index. A value found in no entry leaves every chip unselected.
    for (qsizetype i = 0; i < m_chips.size(); ++i)
        m_chips[i]->setSelected(m_entries[i].second == value);
}
