/*
 * A line edit that leaves its text as typed and turns it into a number only in value(). The suffix
 * is never part of the text: updateMargins() reserves room for it at the right and paintEvent()
 * draws it there, both in the font from suffixFont(). A validator is installed only by
 * setStrict().
 */
#include "toolkit/number_edit.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "util/number_format.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
QFont suffixFont() {
    return ErpText::body().font;
}
} // namespace

NumberEdit::NumberEdit(Mode mode, QWidget* parent)
    : QLineEdit(parent)
    , m_mode(mode) {
    setInputMethodHints(mode == Mode::integer ? Qt::ImhDigitsOnly : Qt::ImhFormattedNumbersOnly);
}

void NumberEdit::setSuffix(const QString& suffix) {
    m_suffix = suffix;
    updateMargins();
    update();
}

std::optional<double> NumberEdit::value() const {
    const auto parsed = parseDecimal(text());
    // In integer mode "3.0" passes as 3, while "3.5" gives no value.
    if (parsed && m_mode == Mode::integer && std::trunc(*parsed) != *parsed)
        return std::nullopt;
    return parsed;
}

void NumberEdit::setValue(double value) {
    setText(formatShortestNumber(value));
}

void NumberEdit::setStrict(bool strict, bool allowSign) {
    if (!strict) {
        setValidator(nullptr);
        return;
    }
    const QString sign = allowSign ? u"[-+]?"_s : QString();
    // All parts are optional because the validator runs on each edit: an empty field and a
    // half-typed "12." must pass. Without a sign, "-3" is stopped at the minus.
    const QString digits = m_mode == Mode::integer ? uR"(\d*)"_s : uR"(\d*(\.\d*)?)"_s;
    const QString pattern = uR"(\s*)"_s + sign + digits + uR"(\s*)"_s;
    setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), this));
}

void NumberEdit::updateMargins() {
    // The extra 10 pixels part the typed text from the suffix: a suffix 24 pixels wide reserves
    // 34.
    const int room = m_suffix.isEmpty() ? 0 : QFontMetrics(suffixFont()).horizontalAdvance(m_suffix) + 10;
    setTextMargins(0, 0, room, 0);
}

void NumberEdit::paintEvent(QPaintEvent* event) {
    QLineEdit::paintEvent(event);
    if (m_suffix.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(suffixFont());
    painter.setPen(ErpThemeContext::erp().textMuted);
    // Inside the padding of the style sheet (15 pixels, 14 with the focus outline).
    const QRect area = rect().adjusted(0, 0, -15, 0);
    // In a field 200 pixels wide the suffix ends at x = 185.
    painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, m_suffix);
}

void NumberEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateMargins();
}
