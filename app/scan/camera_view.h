#pragma once

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class CameraScannerController;
class ErpButton;
class Page;
class QLabel;

// The camera pages are black with a white app bar title and white actions.
void styleAsCameraPage(Page* page);
// A white caption over the camera picture.
QLabel* cameraCaption(const QString& text, const QString& objectName);

// How the viewfinder frame over the picture looks.
struct ViewfinderLook {
    QSize size;
    int borderWidth = 2;
    int radius = 12;
};

// Shown in place of the camera picture when the camera cannot be used: a
// crossed-out camera, why, and a way back to keyboard input.
class CameraErrorView : public QWidget {
    Q_OBJECT
public:
    explicit CameraErrorView(QWidget* parent = nullptr);

    QString hint() const;
    void setHint(const QString& hint);

Q_SIGNALS:
    void keyboardRequested();

private:
    QLabel* m_hint;
    ErpButton* m_keyboard;
};

// The live camera picture filling the widget, a viewfinder frame centred over
// it that lets touches through, and a caption a fixed distance above the
// bottom edge; or, once the camera failed, the error view instead.
// It starts its scanner when first shown and stops it when its page closes.
class CameraView : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of `caption`.
    CameraView(ViewfinderLook look, QWidget* caption, int captionBottomMargin, QWidget* parent = nullptr);

    // The session whose picture is shown; not owned.
    void setScanner(CameraScannerController* scanner);

    const QImage& frame() const { return m_frame; }
    void setFrame(const QImage& frame);
    // Replaces the picture for good.
    void showError(const QString& hint);
    bool showsError() const;

    QWidget* viewfinder() const { return m_viewfinder; }
    QWidget* caption() const { return m_caption; }
    CameraErrorView* errorView() const { return m_error; }

Q_SIGNALS:
    void keyboardRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void placeOverlays();

    QPointer<CameraScannerController> m_scanner;
    bool m_started = false;
    QImage m_frame;
    QWidget* m_viewfinder;
    QWidget* m_caption;
    int m_captionBottomMargin;
    CameraErrorView* m_error;
};
