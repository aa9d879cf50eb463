#include "controls/pda_empty_state.h"

#include "controls/pda_secondary_button.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"
#include "toolkit/text_label.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

PdaEmptyState::PdaEmptyState(const QString& message, const QString& icon, const QString& actionLabel,
                             std::function<void()> action, QWidget* parent)
    : QWidget(parent)
    , m_icon(new IconLabel(icon, 64, QColor::fromRgba(0xFFBDBDBD), this))
    , m_message(new TextLabel(message, this)) {
    setObjectName(u"emptyState"_s);
    setAccessibleName(message);
    m_icon->setObjectName(u"emptyIcon"_s);
    m_message->setObjectName(u"emptyMessage"_s);
    m_message->setWordWrap(true);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setFont(ErpText::font(16));
    setTextColor(m_message, QColor::fromRgba(0xFF757575));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addWidget(m_message);
    if (!actionLabel.isEmpty() && action) {
        m_button = new PdaSecondaryButton(actionLabel, std::move(action), {}, false, this);
        m_button->setObjectName(u"emptyActionButton"_s);
        column->addSpacing(4);
        column->addWidget(m_button, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
}
