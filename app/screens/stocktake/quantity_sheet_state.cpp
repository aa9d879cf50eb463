/*
 * Holds the typed quantity as text and derives the rest from it on demand: the parsed count, the
 * verdict against the book quantity and the number to confirm with. Typed text and steps both go
 * through setText(), the one place that replaces the text after construction and emits changed().
 * Text that is no count stays as typed; parsed() yields nothing for it.
 */
#include "screens/stocktake/quantity_sheet_state.h"

#include "util/number_format.h"

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// Book quantities arrive as binary fractions (0.1 + 0.2); a difference this
// small is rounding noise, not a surplus of "0.00".
constexpr double kNoise = 1e-9;
} // namespace

QuantitySheetState::QuantitySheetState(QString name, QString unit, double initial,
                                       std::optional<double> systemQty, QObject* parent)
    : QObject(parent)
    , m_name(std::move(name))
    , m_unit(std::move(unit))
    , m_systemQty(systemQty)
    , m_text(formatQuantity(initial)) {}

QString QuantitySheetState::formatQuantity(double value) {
    return ::formatQuantity(value);
}

QList<double> QuantitySheetState::chipSteps() {
    return {-10, -5, 5, 10, 50};
}

QString QuantitySheetState::chipLabel(double step) {
    return formatSignedQuantity(step);
}

QString QuantitySheetState::systemLine() const {
    if (!m_systemQty)
        return u"无账面数量"_s;
    return u"账面数量 "_s + ::formatQuantity(*m_systemQty, DigitGrouping::Thousands) + u' ' + m_unit;
}

// An equal text returns early, so a view that writes its text back on changed() does not start an
// endless round of signals.
void QuantitySheetState::setText(const QString& text) {
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT changed();
}

std::optional<double> QuantitySheetState::parsed() const {
    const auto value = parseDecimal(m_text);
    // A count of goods on a shelf is never below zero; such a text is no count.
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

double QuantitySheetState::parsedValue() const {
    return parsed().value_or(0);
}

bool QuantitySheetState::isValid() const {
    return parsed().has_value();
}

// With "8" typed, a step of -10 gives -2, which is clamped to 0; with 999990, a step of 50 ends at
// 999999.
void QuantitySheetState::bump(double step) {
    const double next = std::clamp(parsedValue() + step, kMinimum, kMaximum);
    setText(formatQuantity(next));
}

std::optional<QuantitySheetState::Verdict> QuantitySheetState::verdict() const {
    if (!m_systemQty)
        return std::nullopt;
    const double d = parsedValue() - *m_systemQty;
    if (std::abs(d) < kNoise)
        return Verdict{Outcome::match, u"check_circle"_s, u"账实相符"_s};
    if (d > 0)
        return Verdict{Outcome::surplus, u"swap_vert"_s, u"盘盈 "_s + formatQuantity(d)};
    // The word carries the direction, so the sign is dropped: book 12 and count 9 give d = -3 and
    // the text "盘亏 3".
    return Verdict{Outcome::shortage, u"swap_vert"_s, u"盘亏 "_s + formatQuantity(-d)};
}

std::optional<double> QuantitySheetState::confirmed() const {
    return parsed();
}

QString QuantitySheetState::invalidMessage() {
    return u"请输入有效的实盘数量"_s;
}
