#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

class QWidget;

// One named text style: a font, a line height (a multiple of the size) and an
// optional colour (invalid: the text takes the colour of where it is drawn).
struct ErpTextStyle {
    QFont font;
    qreal lineHeight = 1.2;
    QColor color;

    ErpTextStyle withSize(qreal pointSize) const;
    ErpTextStyle withWeight(int weight) const;
    ErpTextStyle withColor(const QColor& color) const;
    // Sets the font, and the colour when there is one, on a widget.
    void applyTo(QWidget* widget) const;
};

// The type scale. Sizes are point sizes; weights are 100..900.
class ErpText {
public:
    // "ErpSans" followed by its fallbacks, in order.
    static QStringList families();
    // Makes "ErpSans" resolve to the fallback list; safe to call more than once.
    static void installFonts();
    static QFont font(qreal pointSize, int weight = 400);

    static ErpTextStyle displayLarge();
    static ErpTextStyle displayMedium();
    static ErpTextStyle headline();
    static ErpTextStyle titleLarge();
    static ErpTextStyle titleMedium();
    static ErpTextStyle titleSmall();
    static ErpTextStyle body();
    static ErpTextStyle bodySmall();
    static ErpTextStyle button();
    static ErpTextStyle label();
    static ErpTextStyle caption();
    static ErpTextStyle micro();

    // For quantities and amounts that must line up: every digit takes the same width.
    static ErpTextStyle money(qreal pointSize, int weight = 600, const QColor& color = {});
    // The family money() puts first: one whose digits all have the same advance.
    static QString tabularDigitsFamily();
};

// Sets the text colour of a label or other widget through its palette.
void setTextColor(QWidget* widget, const QColor& color);
