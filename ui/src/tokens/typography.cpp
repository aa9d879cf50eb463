/*
 * Builds the kit's text styles from one family list and picks a family with level digits for
 * amounts. The named styles and money() go through style(), whose font comes from ErpText::font();
 * that registers the substitutions first, so callers need no set-up step. The with...() methods
 * return changed copies. applyTo() hands a widget the font and colour but not lineHeight, which
 * whoever lays out the text must read from the style.
 */
#include "tokens/typography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

const QString kFamily = u"ErpSans"_s;

QStringList fallbackFamilies() {
    return {u"PingFang SC"_s, u"Microsoft YaHei"_s, u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s,
            u"sans-serif"_s};
}

// Letter spacing is absolute, not a share of the size: displayLarge().withSize(24) still carries
// the -0.8 chosen for 48.
ErpTextStyle style(qreal size, int weight, qreal lineHeight, qreal letterSpacing = 0) {
    ErpTextStyle s;
    s.font = ErpText::font(size, weight);
    if (letterSpacing != 0)
        s.font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    s.lineHeight = lineHeight;
    return s;
}

bool hasEqualDigits(const QFont& font) {
    const QFontMetricsF metrics(font);
    const qreal width = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(digit)), width))
            return false;
    }
    return true;
}

} // namespace

ErpTextStyle ErpTextStyle::withSize(qreal pointSize) const {
    ErpTextStyle s = *this;
    s.font.setPointSizeF(pointSize);
    return s;
}

ErpTextStyle ErpTextStyle::withWeight(int weight) const {
    ErpTextStyle s = *this;
    s.font.setWeight(QFont::Weight(weight));
    return s;
}

ErpTextStyle ErpTextStyle::withColor(const QColor& c) const {
    ErpTextStyle s = *this;
    s.color = c;
    return s;
}

void ErpTextStyle::applyTo(QWidget* widget) const {
    widget->setFont(font);
    if (color.isValid())
        setTextColor(widget, color);
}

QStringList ErpText::families() {
    return QStringList{kFamily} + fallbackFamilies();
}

void ErpText::installFonts() {
    // font() comes through here on each call, so an existing list ends the work at once.
    if (QFont::substitutes(kFamily).isEmpty())
        QFont::insertSubstitutions(kFamily, fallbackFamilies());
}

QFont ErpText::font(qreal pointSize, int weight) {
    installFonts();
    QFont f;
    f.setFamilies(families());
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::Weight(weight));
    return f;
}

// A line here is 48 × 1.15 = 55.2 points high.
ErpTextStyle ErpText::displayLarge() {
    return style(48, 700, 1.15, -0.8);
}
ErpTextStyle ErpText::displayMedium() {
    return style(36, 700, 1.2, -0.6);
}
ErpTextStyle ErpText::headline() {
    return style(28, 600, 1.3, -0.3);
}
ErpTextStyle ErpText::titleLarge() {
    return style(22, 600, 1.35);
}
ErpTextStyle ErpText::titleMedium() {
    return style(18, 600, 1.4);
}
ErpTextStyle ErpText::titleSmall() {
    return style(15, 600, 1.4);
}
ErpTextStyle ErpText::body() {
    return style(15, 400, 1.55);
}
ErpTextStyle ErpText::bodySmall() {
    return style(13, 400, 1.55);
}
ErpTextStyle ErpText::button() {
    return style(15, 500, 1.2);
}
ErpTextStyle ErpText::label() {
    return style(14, 500, 1.2);
}
ErpTextStyle ErpText::caption() {
    return style(12, 400, 1.5);
}
ErpTextStyle ErpText::micro() {
    return style(11, 500, 1.4);
}

ErpTextStyle ErpText::money(qreal pointSize, int weight, const QColor& color) {
    ErpTextStyle s = style(pointSize, weight, 1.35);
    const QString digits = tabularDigitsFamily();
    // families() already starts with ErpSans, so only a different family goes in front, e.g. "Noto
    // Sans", "ErpSans", "PingFang SC".
    if (digits != kFamily)
        s.font.setFamilies(QStringList{digits} + families());
    s.color = color;
    return s;
}

// The search runs on the first call and its result is kept, so a font registered after that cannot
// change the answer.
QString ErpText::tabularDigitsFamily() {
    // Qt 6.4 cannot switch on the "tnum" feature, so money text leads with a
    // family whose plain digits are already of equal width; Chinese text in the
    // same string still falls back to the ErpSans list.
    static const QString chosen = [] {
        const auto qualifies = [](const QString& family) {
            // Digit widths can differ between weights of one family, so both must pass.
            for (const int weight : {400, 700}) {
                QFont probe = ErpText::font(22, weight);
                // ErpSans is measured with its whole fallback list, a candidate on its own.
                if (family != kFamily)
                    probe.setFamilies({family});
                if (!hasEqualDigits(probe))
                    return false;
            }
            return true;
        };
        if (qualifies(kFamily))
            return kFamily;
        const QStringList installed = QFontDatabase::families();
        for (const QString& candidate :
             {u"Noto Sans"_s, u"DejaVu Sans"_s, u"Liberation Sans"_s, u"Roboto"_s, u"Arial"_s, u"Helvetica"_s,
              u"Noto Sans Mono CJK SC"_s, u"DejaVu Sans Mono"_s}) {
            // The installed check comes first because Qt would quietly measure a substitute for a
            // missing family. List order is the preference.
            if (installed.contains(candidate) && qualifies(candidate))
                return candidate;
        }
        // Last resort: the system's fixed-width family, taken without measuring.
        return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    }();
    return chosen;
}

void setTextColor(QWidget* widget, const QColor& color) {
    QPalette palette = widget->palette();
    // The Disabled group is left out, so a disabled widget keeps its own greyed text colour.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    }
    widget->setPalette(palette);
}
