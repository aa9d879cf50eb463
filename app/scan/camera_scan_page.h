#pragma once

#include "toolkit/page.h"

#include <QString>

namespace engine {
class Messenger;
}

class CameraScanPageState;
class CameraView;
class IconButton;

// The full-page camera scanner of the counting screen: reads one product code
// and closes with it (trimmed), or closes with nothing when the clerk goes
// back or turns to the keyboard because the camera cannot be used.
class CameraScanPage : public Page {
    Q_OBJECT
public:
    CameraScanPage(engine::Messenger& messenger, QString title, QWidget* parent = nullptr);
    ~CameraScanPage() override;

    CameraScanPageState& state() const { return *m_state; }

private:
    void render();

    CameraScanPageState* m_state;
    IconButton* m_torch;
    IconButton* m_switchCamera;
    CameraView* m_view;
};
