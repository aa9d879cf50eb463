/*
 * Paints one recently counted product as a single clickable row, with no child widgets. The
 * constructor keeps its own copy of the scan, and the text methods derive their strings from it
 * for both the accessible description and paintEvent(). Painting goes from the right edge inwards,
 * so the figures keep their full width and the name and subtitle are elided to what remains.
 * sizeHint() relies on the same fonts, padding and line gap as paintEvent(); change them together.
 */
#include "screens/stocktake/recent_scan_row.h"

#include "tokens/theme.h"
#include "tokens/typography.h"
#include "util/number_format.h"

#include <QFontMetrics>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {
constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kGap = 12;
constexpr QRgb kSurplus = 0xFF15803D;
constexpr QRgb kShortage = 0xFFC62828;
constexpr QRgb kCount = 0xFF0E7C6B;
constexpr double kNoDifference = 0.005;

QFont nameFont() {
    return ErpText::font(14, 500);
}
QFont subtitleFont() {
    return ErpText::font(12);
}
QFont differenceFont() {
    return ErpText::font(13, 600);
}
QFont countFont() {
    return ErpText::font(16, 700);
}
} // namespace

RecentScanRow::RecentScanRow(const ScanScreenState::RecentScan& scan, QWidget* parent)
    : QAbstractButton(parent)
    , m_scan(scan) {
    setText(scan.name);
    setAccessibleName(scan.name);
    // The painted figures are not widgets that a screen reader could find, so they are given to it
    // here as text.
    setAccessibleDescription(subtitle() + u"，实盘 "_s + countText());
    setCursor(Qt::PointingHandCursor);
    // A tap on a row leaves the focus where it is, so the next scan still reaches the code input.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString RecentScanRow::subtitle() const {
    // A blind count (or a product added from the catalogue) has no book figure to show.
    if (!m_scan.systemQty)
        return u"无账面数 · "_s + m_scan.unit;
    return u"账面 "_s + formatQuantity(*m_scan.systemQty, DigitGrouping::Thousands) + u' ' + m_scan.unit;
}

QString RecentScanRow::differenceText() const {
    if (!m_scan.systemQty)
        return {};
    const double difference = m_scan.scannedQty - *m_scan.systemQty;
    // Counts carry at most two decimals; what rounds to 0.00 is no difference.
    if (std::abs(difference) < kNoDifference)
        return {};
    return formatSignedQuantity(difference, DigitGrouping::Thousands);
}

QString RecentScanRow::countText() const {
    return formatQuantity(m_scan.scannedQty, DigitGrouping::Thousands);
}

QSize RecentScanRow::sizeHint() const {
    // The height fits the taller of the count and the two text lines with their 2 px gap: lines of
    // 20 and 17 give 39, and 20 of padding makes 59.
    const int text = QFontMetrics(nameFont()).height() + 2 + QFontMetrics(subtitleFont()).height();
    return {240, kPadY + std::max(text, QFontMetrics(countFont()).height()) + kPadY};
}

QSize RecentScanRow::minimumSizeHint() const {
    return {160, sizeHint().height()};
}

void RecentScanRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ErpTheme& theme = ErpThemeContext::theme();
    if (isDown())
        painter.fillRect(rect(), withAlpha(theme.onSurface, 0.06));

    // Right to left: the count, then the difference; the name takes the rest.
    int right = width() - kPadX;
    const QString count = countText();
    const QFontMetrics countMetrics(countFont());
    const int countWidth = countMetrics.horizontalAdvance(count);
    painter.setFont(countFont());
    painter.setPen(QColor::fromRgba(kCount));
    painter.drawText(QRect(right - countWidth, 0, countWidth, height()), Qt::AlignRight | Qt::AlignVCenter,
                     count);
    // In a row 360 wide, `right` starts at 344; a count 40 wide moves it to 292, and a difference
    // 30 wide then to 250, which leaves 234 for the name.
    right -= countWidth + kGap;

    const QString difference = differenceText();
    if (!difference.isEmpty()) {
        const QFontMetrics metrics(differenceFont());
        const int w = metrics.horizontalAdvance(difference);
        painter.setFont(differenceFont());
        // The difference text is empty without a book quantity, so one exists here and the
        // fallback 0 is not used.
        painter.setPen(
            QColor::fromRgba(m_scan.scannedQty > m_scan.systemQty.value_or(0) ? kSurplus : kShortage));
        painter.drawText(QRect(right - w, 0, w, height()), Qt::AlignRight | Qt::AlignVCenter, difference);
        right -= w + kGap;
    }

    // In a very narrow row the figures can take more than the width; 0 avoids a rectangle and an
    // elision with a negative width.
    const int textWidth = std::max(0, right - kPadX);
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics subMetrics(subtitleFont());
    const int top = (height() - nameMetrics.height() - 2 - subMetrics.height()) / 2;
    painter.setFont(nameFont());
    painter.setPen(theme.onSurface);
    painter.drawText(QRect(kPadX, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     nameMetrics.elidedText(m_scan.name, Qt::ElideRight, textWidth));
    painter.setFont(subtitleFont());
    painter.setPen(theme.erp.textMuted);
    painter.drawText(QRect(kPadX, top + nameMetrics.height() + 2, textWidth, subMetrics.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     subMetrics.elidedText(subtitle(), Qt::ElideRight, textWidth));
}
