/*
 * Draws a print picture on a rounded backdrop, scaled to the widget's width and cut to a maximum
 * height. The width is the only input to the scale: the layout learns the height through
 * heightForWidth(), and each resize rebuilds the cached scaled image when its size has changed.
 * Painting and wheel handling read only that cache and the scroll offset, which is counted in
 * pixels of the scaled image, not of the original.
 */
#include "toolkit/paper_preview.h"

#include "tokens/theme.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {
// The grey around the paper, so a white label shows its edges.
constexpr int kBackdrop = 12;
} // namespace

PaperPreview::PaperPreview(QImage picture, QWidget* parent)
    : QWidget(parent)
    , m_picture(std::move(picture)) {
    setObjectName(u"paperPreview"_s);
    setAccessibleName(u"打印预览"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void PaperPreview::setMaximumPictureHeight(int height) {
    // The floor of 48 is the paper height that minimumSizeHint() reserves between its margins.
    m_maxHeight = std::max(height, 48);
    updateGeometry();
}

qreal PaperPreview::scaleFor(int width) const {
    if (m_picture.isNull())
        return 1;
    // For a picture 384 wide, a widget of 900 gives 876 / 384 = 2.28, floored to 2; a widget of
    // 300 gives 276 / 384 = 0.72, used as it is. The inner max keeps the scale positive when the
    // widget is narrower than its margins.
    const qreal fit = qreal(std::max(width - 2 * kBackdrop, 1)) / m_picture.width();
    // Enlarge by whole steps only: a fractional enlargement would draw some
    // bars of a barcode a pixel wider than others.
    return fit >= 1 ? std::floor(fit) : fit;
}

QSize PaperPreview::paperSizeFor(int width) const {
    if (m_picture.isNull())
        return {0, 0};
    const qreal scale = scaleFor(width);
    return {std::max(int(std::lround(m_picture.width() * scale)), 1),
            std::max(int(std::lround(m_picture.height() * scale)), 1)};
}

int PaperPreview::heightForWidth(int width) const {
    return std::min(paperSizeFor(width).height(), m_maxHeight) + 2 * kBackdrop;
}

QSize PaperPreview::sizeHint() const {
    // With both margins added the fit comes out at exactly 1, so the preferred size shows the
    // picture unscaled.
    const int width = m_picture.isNull() ? 200 : m_picture.width() + 2 * kBackdrop;
    return {width, heightForWidth(width)};
}

QSize PaperPreview::minimumSizeHint() const {
    return {120, 48 + 2 * kBackdrop};
}

void PaperPreview::resizeEvent(QResizeEvent*) {
    rescale();
}

void PaperPreview::rescale() {
    const QSize size = paperSizeFor(width());
    // A resize that changes only the height ends here and keeps both the image and the scroll
    // offset.
    if (m_picture.isNull() || size == m_scaled.size())
        return;
    // Shrinking averages the dots so small print stays legible; enlarging by
    // whole steps copies them.
    const Qt::TransformationMode mode =
        size.width() < m_picture.width() ? Qt::SmoothTransformation : Qt::FastTransformation;
    m_scaled = m_picture.scaled(size, Qt::IgnoreAspectRatio, mode);
    // A narrower widget can make the scaled image shorter, so an offset that was valid before
    // could point past its end.
    m_scroll = std::clamp(m_scroll, 0, std::max(m_scaled.height() - m_maxHeight, 0));
}

void PaperPreview::wheelEvent(QWheelEvent* event) {
    const int overflow = std::max(m_scaled.height() - m_maxHeight, 0);
    if (overflow == 0) {
        // With nothing to scroll, the event is left for a parent, such as a surrounding scroll
        // area.
        event->ignore();
        return;
    }
    // One usual wheel notch is 120 units and moves the paper 60 pixels; turning up gives a
    // positive delta and so lowers the offset.
    m_scroll = std::clamp(m_scroll - event->angleDelta().y() / 2, 0, overflow);
    event->accept();
    update();
}

void PaperPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ErpSemanticColors& erp = ErpThemeContext::erp();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(erp.border);
    painter.drawRoundedRect(rect(), ErpRadius::box, ErpRadius::box);
    if (m_scaled.isNull())
        return;
    const int shown = std::min(m_scaled.height(), m_maxHeight);
    const QRect paper((width() - m_scaled.width()) / 2, kBackdrop, m_scaled.width(), shown);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Source and target have the same size, so the cached pixels are copied without a second
    // scaling.
    painter.drawImage(paper, m_scaled, QRect(0, m_scroll, m_scaled.width(), shown));
    painter.setPen(erp.borderStrong);
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline is drawn one pixel beyond the rectangle's right and bottom, hence the
    // smaller rectangle.
    painter.drawRect(paper.adjusted(0, 0, -1, -1));
}
