/*
 * Checks the visual tokens: semantic colours and how they blend, the light and dark themes with
 * their palettes and style sheets, the text styles, and the icon font. Colours and fonts are
 * compared as values, while icons are also rendered into an image and their painted pixels
 * counted. The light theme is installed first, and one test reads it back through the shared theme
 * context.
 */
#include "test_registry.h"
#include "tokens/theme.h"
#include "tokens/typography.h"
#include "toolkit/icon.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Counts the pixels a widget paints itself. The image starts fully transparent and the render
// flags leave out the window background, so any pixel with alpha above zero was drawn by the
// widget or its children.
int inkedPixels(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    }
    return inked;
}
} // namespace

class TestErpTheme : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void semanticColorsBlendRoleByRole();
    void blendingTowardsSomethingElseKeepsTheSet();
    void bothThemesShareOneBuilder();
    void styleSheetHasNoUnfilledTokens();
    void textStylesUseTheAliasFamilyFirst();
    void moneyDigitsAllHaveTheSameWidth();
    void iconsAreDrawnFromTheIconFont();
    void anUnknownIconDrawsNothing();
};

void TestErpTheme::initTestCase() {
    ErpThemeContext::install(ErpTheme::light());
}

void TestErpTheme::semanticColorsBlendRoleByRole() {
    const auto light = ErpSemanticColors::light();
    const auto dark = ErpSemanticColors::dark();
    // The ends of the range must give back the two sets exactly, with no rounding drift.
    QCOMPARE(light.lerp(dark, 0), light);
    QCOMPARE(light.lerp(dark, 1), dark);
    const auto middle = light.lerp(dark, 0.5);
    // success 0x15803D → 0x4ADE80, textSubtle 0x9AA3AF → 0x6B7480: each on its own.
    const auto halfway = [](int channel, int from, int to) {
        // Doubling avoids a fraction and accepts rounding either way. For 0x15 and 0x4A (21 and
        // 74) the sum is 95, so both 47 and 48 pass, each being off by 1.
        return std::abs(2 * channel - (from + to)) <= 1;
    };
    QVERIFY(halfway(middle.success.red(), 0x15, 0x4A));
    QVERIFY(halfway(middle.success.green(), 0x80, 0xDE));
    QVERIFY(halfway(middle.textSubtle.blue(), 0xAF, 0x80));
    QVERIFY(halfway(middle.surfaceRaised.red(), 0xFC, 0x1E));
}

void TestErpTheme::blendingTowardsSomethingElseKeepsTheSet() {
    const auto light = ErpSemanticColors::light();
    // With no set to blend towards, the original comes back unchanged whatever the fraction.
    QCOMPARE(light.lerp(nullptr, 0.7), light);
}

void TestErpTheme::bothThemesShareOneBuilder() {
    const auto light = ErpTheme::light();
    const auto dark = ErpTheme::dark();
    QCOMPARE(light.primary, QColor::fromRgba(0xFF0E7C6B));
    // The primary colour is the same in both themes, while the error colour below differs.
    QCOMPARE(dark.primary, QColor::fromRgba(0xFF0E7C6B));
    QCOMPARE(light.error, QColor::fromRgba(0xFFC62828));
    QCOMPARE(dark.error, QColor::fromRgba(0xFFF87171));
    QCOMPARE(light.palette().color(QPalette::Window), QColor::fromRgba(0xFFF8FAFB));
    QCOMPARE(dark.palette().color(QPalette::Window), QColor::fromRgba(0xFF16191D));
    QCOMPARE(light.palette().color(QPalette::WindowText), QColor::fromRgba(0xFF24282E));
    QCOMPARE(light.erp, ErpSemanticColors::light());
    QCOMPARE(dark.erp, ErpSemanticColors::dark());
    // Holds only because initTestCase() installed the light theme; installing another one in an
    // earlier test would break it.
    QCOMPARE(ErpThemeContext::erp(), ErpSemanticColors::light());
}

void TestErpTheme::styleSheetHasNoUnfilledTokens() {
    for (const auto& theme : {ErpTheme::light(), ErpTheme::dark()}) {
        const QString css = theme.styleSheet();
        // A remaining @ marks a token that was not replaced. On failure the message prints the
        // style sheet text around the first one, so the token can be identified.
        QVERIFY2(!css.contains(u'@'), qPrintable(css.mid(css.indexOf(u'@') - 40, 80)));
        QVERIFY(css.contains(cssColor(theme.primary)));
        QVERIFY(css.contains(cssColor(theme.erp.surfaceRaised)));
    }
}

void TestErpTheme::textStylesUseTheAliasFamilyFirst() {
    // The order matters: Qt tries the families from first to last, so the alias must lead and the
    // generic family closes the list.
    const QStringList expected{u"ErpSans"_s,          u"PingFang SC"_s,        u"Microsoft YaHei"_s,
                               u"Noto Sans CJK SC"_s, u"Source Han Sans SC"_s, u"sans-serif"_s};
    QCOMPARE(ErpText::families(), expected);
    QCOMPARE(ErpText::body().font.families(), expected);
    QCOMPARE(ErpText::displayLarge().font.pointSizeF(), 48.0);
    QCOMPARE(ErpText::displayLarge().font.weight(), QFont::Bold);
    // Qt keeps letter spacing in 1/64 pixel steps.
    QVERIFY(std::abs(ErpText::displayLarge().font.letterSpacing() + 0.8) < 1.0 / 32);
    QCOMPARE(ErpText::micro().font.weight(), QFont::Medium);
    QCOMPARE(ErpText::body().lineHeight, 1.55);
    // The alias resolves to a face that draws Chinese.
    QVERIFY(QFontMetricsF(ErpText::body().font).inFontUcs4(U'盘'));
}

void TestErpTheme::moneyDigitsAllHaveTheSameWidth() {
    const QFontMetricsF metrics(ErpText::money(22, 700).font);
    // Four equal digits are measured at once. In a proportional face 1 is often narrower than 8,
    // which would make columns of amounts shift.
    const qreal one = metrics.horizontalAdvance(u"1111"_s);
    QCOMPARE(metrics.horizontalAdvance(u"8888"_s), one);
    QCOMPARE(metrics.horizontalAdvance(u"0000"_s), one);
    QCOMPARE(ErpText::money(22, 700).lineHeight, 1.35);
}

void TestErpTheme::iconsAreDrawnFromTheIconFont() {
    QCOMPARE(iconGlyph(u"refresh"), QString(QChar(0xe5d5)));
    // QFontInfo reports the font actually in use, not the one requested, so a missing icon font
    // would show up here as a substitute family.
    QCOMPARE(QFontInfo(iconFont(24)).family(), u"Material Icons"_s);
    IconLabel icon(u"refresh"_s, 24);
    icon.resize(24, 24);
    // A low threshold proves that something was drawn without tying the test to the exact shape or
    // its antialiasing.
    QVERIFY(inkedPixels(icon) > 20);
}

void TestErpTheme::anUnknownIconDrawsNothing() {
    QVERIFY(iconGlyph(u"no_such_icon").isEmpty());
    QVERIFY(erpIcon(u"no_such_icon"_s).isNull());
    IconLabel icon(u"no_such_icon"_s, 24);
    icon.resize(24, 24);
    // An unknown name must leave the area blank, without a placeholder box or the name as text.
    QCOMPARE(inkedPixels(icon), 0);
}

TALLYPORT_TEST(TestErpTheme)
#include "test_erp_theme.moc"
