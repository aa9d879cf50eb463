#pragma once

#include "platform/camera_scanner_client.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace engine {
class Messenger;
}

class CameraScannerController;
class ScreenHost;

// What the camera scan page knows and decides, without its widgets: the
// scanner session, the light presses, which code to return and when a code
// is a repeat of the one just returned.
class CameraScanPageState : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    // The same code seen again this soon after it was returned is a repeat.
    static constexpr std::chrono::milliseconds kRepeatWindow{1199};

    CameraScanPageState(engine::Messenger& messenger, ScreenHost& host, QObject* parent = nullptr);
    ~CameraScanPageState() override;

    // Product codes of every kind a shelf carries, at most one detection per 600 ms.
    static platform::CameraSettings scannerSettings();
    // Why the camera cannot be used, in the clerk's words.
    static QString errorHintFor(const platform::CameraError& error);

    // Tests replace the clock of the repeat window so they need not wait.
    void setClock(Clock clock);

    bool torchOn() const { return m_torchOn; }
    // The camera could not start or stopped working; the page shows why.
    std::optional<QString> errorHint() const;
    CameraScannerController& scanner() const { return *m_scanner; }

    // Returns the first usable code of a detection, unless it repeats the last one.
    void onDetect(const QList<platform::CameraBarcode>& barcodes);
    QCoro::Task<void> toggleTorch();
    QCoro::Task<void> switchCamera();
    // "改用键盘输入": the page closes without a code.
    void useKeyboard();

Q_SIGNALS:
    void changed();

private:
    ScreenHost& m_host;
    CameraScannerController* m_scanner;
    Clock m_clock;
    bool m_torchOn = false;
    std::optional<QString> m_lastCode;
    std::chrono::steady_clock::time_point m_lastAt;
};
