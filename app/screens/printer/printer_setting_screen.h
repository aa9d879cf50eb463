#pragma once

#include "main/app_scope.h"
#include "screens/printer/printer_setting_state.h"
#include "toolkit/page.h"

class Card;
class ErpButton;
class IconLabel;
class PdaPrimaryButton;
class PdaSecondaryButton;
class QVBoxLayout;
class SegmentedControl;
class TextLabel;
class ToggleSwitch;

// "打印设置": the connection status, the paper width, scanning for printers
// and connecting to one, the test print, and the help on Chinese text that
// prints wrong with its encoding switch.
class PrinterSettingScreen : public Page {
    Q_OBJECT
public:
    explicit PrinterSettingScreen(const AppScope& scope, QWidget* parent = nullptr);

    PrinterSettingState& state() const { return *m_state; }

private:
    QWidget* buildStatusCard();
    QWidget* buildPaperCard();
    QWidget* buildButtons();
    QWidget* buildHelpBox();
    void render();
    void renderDevices();

    PrinterSettingState* m_state;
    IconLabel* m_statusIcon = nullptr;
    TextLabel* m_statusTitle = nullptr;
    TextLabel* m_statusText = nullptr;
    ErpButton* m_disconnect = nullptr;
    SegmentedControl* m_paper = nullptr;
    PdaSecondaryButton* m_scan = nullptr;
    PdaPrimaryButton* m_testPrint = nullptr;
    TextLabel* m_devicesHeading = nullptr;
    QVBoxLayout* m_deviceLayout = nullptr;
    ToggleSwitch* m_utf8 = nullptr;
};
