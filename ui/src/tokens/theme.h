#pragma once

#include <QColor>
#include <QMargins>
#include <QPalette>
#include <QString>

class QTableView;

// The thirteen colour roles components use instead of raw colours.
struct ErpSemanticColors {
    QColor success;
    QColor successSoft;
    QColor warning;
    QColor warningSoft;
    QColor danger;
    QColor dangerSoft;
    QColor info;
    QColor infoSoft;
    QColor border;
    QColor borderStrong;
    QColor surfaceRaised;
    QColor textMuted;
    QColor textSubtle;

    static ErpSemanticColors light();
    static ErpSemanticColors dark();

    // Blends every role on its own, linearly; t = 0 gives this set, 1 gives `other`.
    ErpSemanticColors lerp(const ErpSemanticColors& other, qreal t) const;
    // Towards anything that is not a semantic colour set (null) the current set stays.
    ErpSemanticColors lerp(const ErpSemanticColors* other, qreal t) const;

    bool operator==(const ErpSemanticColors&) const = default;
};

// A complete look for one brightness: base palette, semantic colours, and the
// one style sheet generated from them.
class ErpTheme {
public:
    enum class Brightness { light, dark };

    static ErpTheme light();
    static ErpTheme dark();

    Brightness brightness = Brightness::light;
    QColor primary;
    QColor onPrimary;
    QColor secondary;
    QColor error;
    QColor surface;
    QColor background;
    QColor onSurface;
    QColor inputFill;
    QColor hint;
    QColor tableHeading;
    QColor tabIndicator;
    QColor tooltip;
    ErpSemanticColors erp;

    QPalette palette() const;
    QString styleSheet() const;

private:
    static ErpTheme build(Brightness brightness);
};

// The theme in effect for the whole application.
class ErpThemeContext {
public:
    // Installs palette, fonts, style and style sheet on the running application.
    static void install(const ErpTheme& theme);
    static const ErpTheme& theme();
    static const ErpSemanticColors& erp();
    // What a style sheet cannot say about a data table: no grid, no row
    // numbers, a 60 high heading row and data rows of exactly 56.
    static void applyTableDefaults(QTableView* table);
};

// Colour text for style sheets; rgba() when the colour is translucent.
QString cssColor(const QColor& color);
// The colour at the given opacity (0..1), for tints and outlines.
QColor withAlpha(QColor color, qreal opacity);

// Corner radii of the kit, in logical pixels.
struct ErpRadius {
    // Chips, status pills, tooltips.
    static constexpr int chip = 6;
    // Buttons, inputs, toasts, list tiles.
    static constexpr int control = 8;
    // Tinted boxes inside a sheet or a card.
    static constexpr int box = 10;
    static constexpr int card = 12;
    // The large tinted action buttons.
    static constexpr int largeButton = 14;
    // Dialogs and bottom sheets.
    static constexpr int sheet = 16;
    // The brand tile of the sign-in page.
    static constexpr int brandTile = 20;
};

// Style sheets for one widget whose colour is known only at run time (a status,
// a verdict, a chosen fill). Their CSS is written here, beside the
// application's, so that no control writes its own.
class ErpWidgetStyle {
public:
    // A rounded box in `fill` for the widget named `objectName`, outlined when
    // `outline` is given.
    static QString box(const QString& objectName, const QColor& fill, int radius, const QColor& outline = {});
    // A label drawn as a pill in `color`: the colour at 12 % as fill, at
    // `outlineOpacity` as outline, and as the text colour.
    static QString pill(const QColor& color, qreal outlineOpacity, const QMargins& padding);
    // A push button filled with `fill` instead of the primary colour; it keeps
    // its fill while busy, and fades like the others when disabled.
    static QString filledButton(const QColor& fill);
};
