#pragma once

#include <QByteArray>
#include <QImage>

// Draws a TSPL label job as the label printer will print it: one image pixel
// per printer dot, 8 dots per millimetre, the label's size as the job's SIZE
// says. Knows the commands labels use: SIZE, CLS, TEXT (the built-in bitmap
// fonts and the Chinese font), BARCODE (Code 128), BAR and BOX; others
// (GAP, DIRECTION, SPEED, DENSITY, PRINT…) change nothing on the picture.
class LabelPreview {
public:
    static constexpr int kDotsPerMm = 8;

    static QImage render(const QByteArray& tspl);
};
