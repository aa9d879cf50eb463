#pragma once

#include "platform/camera_scanner_client.h"
#include "toolkit/page.h"

namespace engine {
class Messenger;
}

class CameraScannerController;
class CameraView;
class IconButton;

// The camera page of the scan field: closes with the raw value of the first
// code it reads (the field trims it), or with nothing when the clerk goes back.
class CameraScanSheet : public Page {
    Q_OBJECT
public:
    explicit CameraScanSheet(engine::Messenger& messenger, QWidget* parent = nullptr);
    ~CameraScanSheet() override;

    // Every code kind found on goods and boxes; a code is reported only when it
    // differs from the previous one.
    static platform::CameraSettings scannerSettings();

    bool done() const { return m_done; }
    CameraScannerController& scanner() const { return *m_scanner; }

private:
    void onDetect(const QList<platform::CameraBarcode>& barcodes);
    void showFailure(const platform::CameraError& error);

    CameraScannerController* m_scanner;
    IconButton* m_torch;
    IconButton* m_switchCamera;
    CameraView* m_view;
    // One code at most: a detection that arrives before the page has gone is dropped.
    bool m_done = false;
};
