/*
 * Turns a light and a dark set of colours into a Qt palette and an application style sheet, and
 * holds the theme in use. install() stores the theme first and then hands style, palette, fonts
 * and style sheet to the application, while theme() and erp() read the stored value. The sheet is
 * written with @names, which styleSheet() replaces by CSS colours. The ErpWidgetStyle functions
 * give rules in the same CSS form for single widgets, and those keep their colours until the
 * caller builds them again.
 */
#include "tokens/theme.h"

#include "tokens/typography.h"

#include <QApplication>
#include <QHeaderView>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTableView>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// Takes the top byte as alpha: 0xFF15803D is opaque with red 21, green 128 and blue 61. A value
// written without the FF would be fully transparent.
QColor rgb(QRgb argb) {
    return QColor::fromRgba(argb);
}

// Mixes each channel on its own, alpha included. A t of 0 gives a, 1 gives b, and 0.25 from black
// to white gives 0.25 in red, green and blue. t is not clamped here, so callers keep it between 0
// and 1.
QColor blend(const QColor& a, const QColor& b, qreal t) {
    const auto mix = [t](float x, float y) {
        return x + (y - x) * float(t);
    };
    QColor out;
    out.setRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                mix(a.alphaF(), b.alphaF()));
    return out;
}

// Platform-independent metrics the style sheet cannot express.
class ErpStyle : public QProxyStyle {
public:
    // With Fusion as the base, whatever is not overridden here looks alike on each platform. The
    // proxy style takes ownership of the base style.
    ErpStyle()
        : QProxyStyle(QStyleFactory::create(u"Fusion"_s)) {}

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        switch (hint) {
        case SH_ToolTip_WakeUpDelay:
            // In milliseconds, the time the pointer rests before a tooltip appears.
            return 500;
        case SH_UnderlineShortcut:
        case SH_DialogButtonBox_ButtonsHaveIcons:
            // Zero switches both off: shortcut letters are not underlined, and dialog button boxes
            // add no icons to their buttons.
            return 0;
        default:
            return QProxyStyle::styleHint(hint, option, widget, returnData);
        }
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        switch (metric) {
        case PM_ScrollBarExtent:
            // The same 8 as the scroll bar width and height in styleSheet(). Change them together,
            // or layouts reserve a different room than the bar fills.
            return 8;
        case PM_ButtonIconSize:
        case PM_SmallIconSize:
            return 20;
        case PM_ToolBarIconSize:
            return 24;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }
};

// Built on first use, so a lookup before install() gets the light theme. install() assigns into
// this one object, so references handed out earlier stay valid and show the new colours.
ErpTheme& current() {
    static ErpTheme theme = ErpTheme::light();
    return theme;
}

// The rules of a filled button, for the application's filled variant and for a
// button given a fill of its own alike.
QString filledButtonRules(const QString& selector, const QColor& fill, const QColor& onFill,
                          const ErpSemanticColors& erp) {
    // The hover and pressed fills are derived from the given one, 12% lighter and darker by a
    // factor of 1.15. A busy button is disabled but keeps its normal colours: that rule has one
    // more attribute in its selector and so wins over the plain disabled rule.
    return uR"(
%1 { background: %2; color: %3; border: none; }
%1:hover { background: %4; }
%1:pressed { background: %5; }
%1:disabled { background: %6; color: %7; }
%1[busy="true"]:disabled { background: %2; color: %3; }
)"_s.arg(selector, cssColor(fill), cssColor(onFill), cssColor(fill.lighter(112)), cssColor(fill.darker(115)),
         cssColor(erp.border), cssColor(erp.textSubtle));
}

} // namespace

// An invalid outline, such as a default QColor, means no border. The name "card" with a white
// fill, a radius of 12 and no outline gives "#card { background: #ffffff; border: none;
// border-radius: 12px; }".
QString ErpWidgetStyle::box(const QString& objectName, const QColor& fill, int radius,
                            const QColor& outline) {
    const QString border = outline.isValid() ? u"1px solid "_s + cssColor(outline) : u"none"_s;
    return u"#%1 { background: %2; border: %3; border-radius: %4px; }"_s
        .arg(objectName, cssColor(fill), border)
        .arg(radius);
}

// Fill, outline and text come from one colour: the fill at 12% of its opacity, the outline at the
// given share, the text as it is. Of the padding only top and left are read and used for both
// sides, so an uneven right or bottom has no effect.
QString ErpWidgetStyle::pill(const QColor& color, qreal outlineOpacity, const QMargins& padding) {
    return u"QLabel { background: %1; border: 1px solid %2; border-radius: %3px; padding: %4px %5px; color: %6; }"_s
        .arg(cssColor(withAlpha(color, 0.12)), cssColor(withAlpha(color, outlineOpacity)))
        .arg(ErpRadius::chip)
        .arg(padding.top())
        .arg(padding.left())
        .arg(cssColor(color));
}

// The label is white whatever the fill, so the fill has to be dark enough to read it on. The
// disabled colours come from the theme in use at the time of the call.
QString ErpWidgetStyle::filledButton(const QColor& fill) {
    return filledButtonRules(u"QPushButton"_s, fill, QColor(Qt::white), ErpThemeContext::erp());
}

// Opaque colours become "#rrggbb". Others carry their alpha from 0 to 255, as Qt style sheets
// accept it: the tooltip colour becomes "rgba(31, 34, 38, 242)".
QString cssColor(const QColor& color) {
    if (color.alpha() == 255)
        return color.name(QColor::HexRgb);
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// Scales the alpha the colour already has and does not replace it: one at 0.5 with an opacity of
// 0.12 ends at 0.06. The colour is a copy, so the caller's own stays as it was.
QColor withAlpha(QColor color, qreal opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

// The values are matched to the fields by position alone, in the order lerp() lists them. A field
// added or moved in the struct has to be added or moved here, in dark() and in lerp() too.
ErpSemanticColors ErpSemanticColors::light() {
    return {rgb(0xFF15803D), rgb(0xFFEAF7EE), rgb(0xFFB45309), rgb(0xFFFEF6E7), rgb(0xFFC62828),
            rgb(0xFFFDECEC), rgb(0xFF0369A1), rgb(0xFFEAF4FB), rgb(0xFFE4E8ED), rgb(0xFFCDD3DB),
            rgb(0xFFFCFCFD), rgb(0xFF6B7480), rgb(0xFF9AA3AF)};
}

// The last two greys are those of light() exchanged, so that muted text stands out more than
// subtle text on the dark background as well.
ErpSemanticColors ErpSemanticColors::dark() {
    return {rgb(0xFF4ADE80), rgb(0xFF13301D), rgb(0xFFFBBF24), rgb(0xFF332510), rgb(0xFFF87171),
            rgb(0xFF37191A), rgb(0xFF38BDF8), rgb(0xFF0C2A3A), rgb(0xFF333940), rgb(0xFF464E57),
            rgb(0xFF1E2228), rgb(0xFF9AA3AF), rgb(0xFF6B7480)};
}

ErpSemanticColors ErpSemanticColors::lerp(const ErpSemanticColors& o, qreal t) const {
    return {blend(success, o.success, t),
            blend(successSoft, o.successSoft, t),
            blend(warning, o.warning, t),
            blend(warningSoft, o.warningSoft, t),
            blend(danger, o.danger, t),
            blend(dangerSoft, o.dangerSoft, t),
            blend(info, o.info, t),
            blend(infoSoft, o.infoSoft, t),
            blend(border, o.border, t),
            blend(borderStrong, o.borderStrong, t),
            blend(surfaceRaised, o.surfaceRaised, t),
            blend(textMuted, o.textMuted, t),
            blend(textSubtle, o.textSubtle, t)};
}

// Without a target the colours stay as they are, whatever t is.
ErpSemanticColors ErpSemanticColors::lerp(const ErpSemanticColors* other, qreal t) const {
    return other ? lerp(*other, t) : *this;
}

ErpTheme ErpTheme::light() {
    return build(Brightness::light);
}

ErpTheme ErpTheme::dark() {
    return build(Brightness::dark);
}

// Primary, secondary, hint and tooltip colours are the same in both themes. The rest depends on
// the brightness.
ErpTheme ErpTheme::build(Brightness brightness) {
    const bool dark = brightness == Brightness::dark;
    ErpTheme t;
    t.brightness = brightness;
    t.primary = rgb(0xFF0E7C6B);
    t.onPrimary = rgb(0xFFFFFFFF);
    t.secondary = rgb(0xFF2563EB);
    t.error = dark ? rgb(0xFFF87171) : rgb(0xFFC62828);
    t.surface = dark ? rgb(0xFF16191D) : rgb(0xFFFFFFFF);
    t.background = dark ? rgb(0xFF16191D) : rgb(0xFFF8FAFB);
    t.onSurface = dark ? rgb(0xFFF1F3F6) : rgb(0xFF24282E);
    t.inputFill = dark ? rgb(0xFF16191D) : rgb(0xFFFFFFFF);
    t.hint = rgb(0xFF9AA3AF);
    t.tableHeading = dark ? rgb(0xFF272C33) : rgb(0xFFF8FAFB);
    // Reads t.primary, so the primary colour has to be set before this line.
    t.tabIndicator = dark ? rgb(0xFF0A6558) : t.primary;
    t.tooltip = QColor(0x1F, 0x22, 0x26, 242);
    t.erp = dark ? ErpSemanticColors::dark() : ErpSemanticColors::light();
    return t;
}

QPalette ErpTheme::palette() const {
    QPalette p;
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, onSurface);
    p.setColor(QPalette::Base, surface);
    p.setColor(QPalette::AlternateBase, background);
    p.setColor(QPalette::Text, onSurface);
    p.setColor(QPalette::Button, surface);
    p.setColor(QPalette::ButtonText, onSurface);
    p.setColor(QPalette::BrightText, onPrimary);
    p.setColor(QPalette::Highlight, primary);
    p.setColor(QPalette::HighlightedText, onPrimary);
    p.setColor(QPalette::PlaceholderText, hint);
    p.setColor(QPalette::ToolTipBase, tooltip);
    p.setColor(QPalette::ToolTipText, QColor(Qt::white));
    p.setColor(QPalette::Link, secondary);
    // These five run from the lightest to the darkest grey in the light theme and the other way
    // round in the dark one, so code that draws with them must not count on Light being lighter
    // than Shadow.
    p.setColor(QPalette::Light, erp.surfaceRaised);
    p.setColor(QPalette::Midlight, erp.border);
    p.setColor(QPalette::Mid, erp.borderStrong);
    p.setColor(QPalette::Dark, erp.textSubtle);
    p.setColor(QPalette::Shadow, erp.textMuted);
    // Has to come after the general colours above: setting a role without a group writes it to all
    // groups, the disabled one included.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, erp.textSubtle);
    return p;
}

QString ErpTheme::styleSheet() const {
    // The tints are translucent, so one value suits every surface it is laid over. In the light
    // theme hover comes out as "rgba(36, 40, 46, 15)".
    const QString primaryTint = cssColor(withAlpha(primary, 0.12));
    const QString hover = cssColor(withAlpha(onSurface, 0.06));
    const QString pressed = cssColor(withAlpha(onSurface, 0.12));

    // Only colours, outlines, radii and spacing live here: fonts are set per
    // class and per widget so that components can size their own text.
    QString css = uR"(
Navigator, Page { background: @background; }
AppBar { background: @surface; border: none; border-bottom: 1px solid @border; }
AppBar[raised="true"] { border-bottom: 1px solid @borderStrong; }
QWidget#bottomBar { background: @surface; border: none; border-top: 1px solid @border; }

QScrollArea, QScrollArea > QWidget#qt_scrollarea_viewport { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar:horizontal { background: transparent; height: 8px; margin: 0; }
QScrollBar::handle:vertical { background: @borderStrong; border-radius: 4px; min-height: 32px; }
QScrollBar::handle:horizontal { background: @borderStrong; border-radius: 4px; min-width: 32px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: none; }

QPushButton { min-height: 48px; border-radius: 8px; padding: 0 16px; border: 1px solid @border;
              background: @surface; color: @onSurface; }
QPushButton:hover { background: @hover; }
QPushButton:pressed { background: @pressed; }
QPushButton:disabled { color: @textSubtle; }
@filledVariant
QPushButton[variant="outlined"] { background: transparent; border: 1px solid @border; color: @onSurface; }
QPushButton[variant="outlined"]:hover { background: @hover; }
QPushButton[variant="outlined"]:pressed { background: @pressed; }
QPushButton[variant="outlined"]:disabled { color: @textSubtle; }
QPushButton[variant="text"] { background: transparent; border: none; color: @primary; padding: 0 12px; }
QPushButton[variant="text"]:hover { background: @primaryTint; }
QPushButton[variant="text"]:disabled { color: @textSubtle; }
QPushButton[density="compact"] { min-height: 32px; padding: 0 12px; }
QPushButton[chip="true"] { min-height: 32px; border-radius: 6px; padding: 0 12px; border: 1px solid @border;
                           background: @surface; color: @onSurface; }
QPushButton[chip="true"]:checked { background: @primaryTint; border: 1px solid @primary; color: @primary; }
QPushButton[segment] { min-height: 44px; border-radius: 0; border: 1px solid @borderStrong; border-left: none;
                       background: @surface; color: @onSurface; padding: 0 12px; }
QPushButton[segment="first"] { border-left: 1px solid @borderStrong; border-top-left-radius: 8px;
                               border-bottom-left-radius: 8px; }
QPushButton[segment="last"] { border-top-right-radius: 8px; border-bottom-right-radius: 8px; }
QPushButton[segment="only"] { border-left: 1px solid @borderStrong; border-radius: 8px; }
QPushButton[segment]:checked { background: @primaryTint; color: @primary; }
QPushButton[tile="true"] { border-radius: 12px; padding: 0; text-align: left; }

QToolButton[iconButton="true"] { border: none; background: transparent; border-radius: 24px;
                                  min-width: 48px; min-height: 48px; padding: 0; }
QToolButton[iconButton="true"]:hover { background: @hover; }
QToolButton[iconButton="true"]:pressed { background: @pressed; }
QToolButton[iconButton="true"]::menu-indicator { image: none; width: 0; }

QLineEdit, QPlainTextEdit, QTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit {
    background: @inputFill; border: 1px solid @border; border-radius: 8px; padding: 12px 15px;
    selection-background-color: @primary; selection-color: @onPrimary; }
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus, QDateEdit:focus {
    border: 2px solid @primary; padding: 11px 14px; }
QLineEdit[error="true"], QPlainTextEdit[error="true"] { border: 1px solid @error; }
QLineEdit[error="true"]:focus, QPlainTextEdit[error="true"]:focus { border: 2px solid @error; }
QLineEdit:disabled, QPlainTextEdit:disabled { background: @background; color: @textSubtle; }
QLabel[role="fieldError"] { color: @error; }
QLabel[role="fieldLabel"] { color: @textMuted; }

QFrame[card="true"] { background: @surfaceRaised; border: 1px solid @border; border-radius: 12px; }
QWidget#sheetPanel { background: @surfaceRaised; border: none; border-radius: 16px; }
QWidget#sheetPanel[kind="bottom"] { border-bottom-left-radius: 0; border-bottom-right-radius: 0; }
QFrame[divider="true"] { background: @border; border: none; max-height: 1px; min-height: 1px; }

QToolTip { background-color: @tooltip; color: #FFFFFF; border: none; padding: 6px 8px; border-radius: 6px; }

QMenu { background: @surfaceRaised; border: 1px solid @border; border-radius: 8px; padding: 6px 0; }
QMenu::item { padding: 12px 24px; min-height: 24px; color: @onSurface; background: transparent; }
QMenu::item:selected { background: @primaryTint; }
QMenu::separator { height: 1px; background: @border; margin: 4px 0; }

QTabBar::tab { background: transparent; color: @textMuted; padding: 12px 16px; border: none;
               border-bottom: 2px solid transparent; min-height: 24px; }
QTabBar::tab:selected { color: @primary; border-bottom: 2px solid @tabIndicator; }

QTableView { background: @surfaceRaised; border: none; gridline-color: @border;
             selection-background-color: @primaryTint; selection-color: @onSurface; }
QHeaderView::section:horizontal { background: @tableHeading; color: @textMuted; border: none;
                                  border-bottom: 1px solid @border; padding: 0 12px; min-height: 60px; }
QTableView::item { padding: 0 12px; border: none; border-bottom: 1px solid @border; }
QListView, QListWidget, QTreeView { background: transparent; border: none; outline: none; }
QListView::item, QListWidget::item { min-height: 48px; border-radius: 8px; padding: 0 12px; }
QListView::item:selected, QListWidget::item:selected { background: @primaryTint; color: @onSurface; }

QCalendarWidget QWidget#qt_calendar_navigationbar { background: @surfaceRaised; }
QCalendarWidget QToolButton { color: @onSurface; background: transparent; border: none; border-radius: 8px;
                              min-height: 40px; padding: 0 8px; }
QCalendarWidget QToolButton:hover { background: @hover; }
QCalendarWidget QToolButton::menu-indicator { image: none; width: 0; }
QCalendarWidget QSpinBox { padding: 4px 8px; min-height: 32px; }
QCalendarWidget QAbstractItemView { background: @surfaceRaised; selection-background-color: @primary;
                                    selection-color: @onPrimary; outline: none; }
QCalendarWidget QAbstractItemView:disabled { color: @textSubtle; }

QProgressBar { background: @border; border: none; border-radius: 3px; max-height: 6px; }
QProgressBar::chunk { background: @primary; border-radius: 3px; }
QCheckBox, QRadioButton { spacing: 8px; min-height: 32px; }
)"_s;

    // The block arrives with its colours already written out, so the replacements below find
    // nothing in it. trimmed() drops the line breaks around the raw string.
    css.replace(u"@filledVariant"_s,
                filledButtonRules(u"QPushButton[variant=\"filled\"]"_s, primary, onPrimary, erp).trimmed());
    // A name that begins with another has to stand above it, as replace() also matches inside
    // longer names. With "@border" first, "@borderStrong" would turn into "#e4e8edStrong" in the
    // light theme, which is no colour. The same holds for "@surfaceRaised" and "@surface".
    const std::pair<QString, QString> tokens[] = {
        {u"@primaryTint"_s, primaryTint},
        {u"@primary"_s, cssColor(primary)},
        {u"@onPrimary"_s, cssColor(onPrimary)},
        {u"@background"_s, cssColor(background)},
        {u"@surfaceRaised"_s, cssColor(erp.surfaceRaised)},
        {u"@surface"_s, cssColor(surface)},
        {u"@onSurface"_s, cssColor(onSurface)},
        {u"@borderStrong"_s, cssColor(erp.borderStrong)},
        {u"@border"_s, cssColor(erp.border)},
        {u"@textMuted"_s, cssColor(erp.textMuted)},
        {u"@textSubtle"_s, cssColor(erp.textSubtle)},
        {u"@hover"_s, hover},
        {u"@pressed"_s, pressed},
        {u"@inputFill"_s, cssColor(inputFill)},
        {u"@error"_s, cssColor(error)},
        {u"@tooltip"_s, cssColor(tooltip)},
        {u"@tableHeading"_s, cssColor(tableHeading)},
        {u"@tabIndicator"_s, cssColor(tabIndicator)},
    };
    // Longer names first, so "@primaryTint" is not eaten by "@primary".
    for (const auto& [name, value] : tokens)
        css.replace(name, value);
    // A name missing from the table stays in the sheet as plain text, so a new @name needs a line
    // there.
    return css;
}

void ErpThemeContext::install(const ErpTheme& theme) {
    // Stored before anything is applied, so that widgets which look up colours while the
    // application restyles them already get the new ones.
    current() = theme;
    ErpText::installFonts();
    // Without a QApplication, as in a program with only a QCoreApplication, the cast gives null.
    // The theme is then stored and can be looked up, but no widget settings are touched.
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    // ErpStyle holds no colours, so one instance serves all later themes and only the first call
    // installs it. The application takes ownership of it.
    static bool styled = false;
    if (!styled) {
        QApplication::setStyle(new ErpStyle);
        styled = true;
    }
    QApplication::setPalette(theme.palette());
    QApplication::setFont(ErpText::body().font);
    // A font set for a class applies to that class and those derived from it, and takes precedence
    // there over the general font set above.
    QApplication::setFont(ErpText::button().font, "QAbstractButton");
    QApplication::setFont(ErpText::bodySmall().withWeight(600).font, "QHeaderView");
    QApplication::setFont(ErpText::label().font, "QTabBar");
    // Tooltips have a font and a palette of their own, so the application's settings are repeated
    // for them.
    QToolTip::setFont(ErpText::font(12));
    QToolTip::setPalette(theme.palette());
    // Comes last because it polishes the existing widgets again, and by then palette and fonts are
    // already the new ones.
    app->setStyleSheet(theme.styleSheet());
}

void ErpThemeContext::applyTableDefaults(QTableView* table) {
    // The lines between rows come from the bottom border of QTableView::item in the style sheet;
    // the grid would add a second set and vertical lines.
    table->setShowGrid(false);
    table->setFrameShape(QFrame::NoFrame);
    table->setAlternatingRowColors(false);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setWordWrap(false);
    table->verticalHeader()->hide();
    // Keeps rows at 56 whatever they contain, and stops the user from dragging them to another
    // height.
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table->verticalHeader()->setMinimumSectionSize(56);
    table->verticalHeader()->setDefaultSectionSize(56);
    // Matches the 60 that the style sheet gives horizontal header sections.
    table->horizontalHeader()->setMinimumHeight(60);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    table->horizontalHeader()->setHighlightSections(false);
    // The last column takes the width the others leave, so no empty strip remains at the right.
    table->horizontalHeader()->setStretchLastSection(true);
}

// Gives a reference to the shared theme, whose contents change with the next install(). Copy a
// colour that has to outlast that.
const ErpTheme& ErpThemeContext::theme() {
    return current();
}

const ErpSemanticColors& ErpThemeContext::erp() {
    return current().erp;
}
