/*
 * Draws named icons as text in an icon font, so one glyph serves at different sizes and colours. A
 * name becomes a one-character string through a search in the icon table; the icon engine and the
 * label widget both pass that string to one painting helper, which gets the font and so loads it
 * on first use. An unknown name gives an empty string, which ends as a null icon or a label that
 * paints nothing. An invalid colour is resolved while painting, so each repaint takes the theme's
 * current muted colour.
 */
#include "toolkit/icon.h"

#include "tokens/theme.h"
#include "toolkit/icon_table.h"

#include <QFontDatabase>
#include <QIconEngine>
#include <QPainter>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kIconFamily = u"Material Icons"_s;

// The static initialiser runs once per process, so the font file is tried at most once, and a
// failed load (a negative id) is not retried.
void ensureIconFont() {
    static const bool loaded = [] {
        if (QFontDatabase::families().contains(kIconFamily))
            return true;
        // Debian's icon font package; fontconfig usually lists it already.
        return QFontDatabase::addApplicationFont(
                   u"/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"_s) >=
               0;
    }();
    Q_UNUSED(loaded);
}

void paintGlyph(QPainter& painter, const QRect& rect, const QString& glyph, const QColor& color,
                int pixelSize) {
    if (glyph.isEmpty())
        return;
    // An icon engine paints with its caller's painter, so the font, pen and hint set here must be
    // put back.
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(iconFont(pixelSize));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyph);
    painter.restore();
}

class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString glyph, QColor color)
        : m_glyph(std::move(glyph))
        , m_color(std::move(color)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor color = m_color.isValid() ? m_color : ErpThemeContext::erp().textMuted;
        if (mode == QIcon::Disabled)
            color = withAlpha(color, 0.38);
        paintGlyph(*painter, rect, m_glyph, color, std::min(rect.width(), rect.height()));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The pixmap is sized in device pixels while paint() works in logical ones: size 24 by 24 at
    // scale 2 gives 48 by 48 pixels, still painted through a 24 by 24 rectangle.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size * scale);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new GlyphIconEngine(m_glyph, m_color); }
    QString key() const override { return u"erpGlyph"_s; }
    bool isNull() override { return m_glyph.isEmpty(); }

private:
    QString m_glyph;
    QColor m_color;
};

} // namespace

QString iconGlyph(QStringView name) {
    const auto* begin = icon_table::kIcons;
    const auto* end = icon_table::kIcons + icon_table::kIconCount;
    const auto* it = std::lower_bound(
        begin, end, name, [](const icon_table::IconEntry& e, QStringView n) { return e.name < n; });
    // The search stops at the first name not less than the one wanted, so a missing name lands on
    // its neighbour and needs this equality test.
    if (it == end || it->name != name)
        return {};
    const char32_t codepoint[] = {it->codepoint};
    return QString::fromUcs4(codepoint, 1);
}

QFont iconFont(int pixelSize) {
    ensureIconFont();
    QFont font(kIconFamily);
    // Qt refuses pixel sizes of zero or less, which an empty icon rectangle would give.
    font.setPixelSize(std::max(1, pixelSize));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

QIcon erpIcon(const QString& name, const QColor& color) {
    const QString glyph = iconGlyph(name);
    if (glyph.isEmpty())
        return {};
    // The QIcon takes ownership of the engine.
    return QIcon(new GlyphIconEngine(glyph, color));
}

IconLabel::IconLabel(const QString& name, int pixelSize, const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(pixelSize)
    , m_color(color) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void IconLabel::setIconName(const QString& name) {
    if (name == m_name)
        return;
    m_name = name;
    update();
}

void IconLabel::setColor(const QColor& color) {
    m_color = color;
    update();
}

void IconLabel::setIconSize(int pixelSize) {
    m_size = pixelSize;
    updateGeometry();
    update();
}

QSize IconLabel::sizeHint() const {
    return {m_size, m_size};
}

void IconLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor color = m_color.isValid() ? m_color : ErpThemeContext::erp().textMuted;
    if (!isEnabled())
        color = withAlpha(color, 0.38);
    paintGlyph(painter, rect(), iconGlyph(m_name), color, m_size);
}
