#pragma once

#include <QImage>
#include <QWidget>

// A picture of what a print will look like, drawn as a sheet of paper on a
// grey backdrop. One pixel of the picture is one printer dot: a label or a
// narrow receipt is drawn at its own size, or a whole number of times larger
// when there is room (so that barcode bars stay even); a wider one is
// shrunk to the width there is. A tall receipt is cut at `maxHeight` and its
// rest scrolls.
class PaperPreview : public QWidget {
    Q_OBJECT
public:
    explicit PaperPreview(QImage picture, QWidget* parent = nullptr);

    const QImage& picture() const { return m_picture; }
    void setMaximumPictureHeight(int height);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The scale at which the picture fits `width`, backdrop margins taken off.
    qreal scaleFor(int width) const;
    QSize paperSizeFor(int width) const;
    void rescale();

    QImage m_picture;
    QImage m_scaled; // m_picture at the scale of the current width
    int m_maxHeight = 360;
    int m_scroll = 0; // how far a picture taller than the box is scrolled
};
