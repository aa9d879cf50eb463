#pragma once

#include "main/app_scope.h"
#include "screens/locations/location_screen_state.h"
#include "toolkit/page.h"

class AsyncListView;
class ErpButton;
class LocationDelegate;
class PdaScanField;
class TextLabel;

// "库位管理": the locations of the current warehouse under a scan field; a
// scanned shelf barcode opens its location, or a new one when it is unbound.
class LocationScreen : public Page {
    Q_OBJECT
public:
    explicit LocationScreen(const AppScope& scope, QWidget* parent = nullptr);

    LocationScreenState& state() const { return *m_state; }
    AsyncListView& list() const { return *m_list; }
    LocationDelegate& delegate() const { return *m_delegate; }
    PdaScanField& scanField() const { return *m_scan; }

private:
    void render();

    LocationScreenState* m_state;
    PdaScanField* m_scan = nullptr;
    TextLabel* m_status = nullptr;
    AsyncListView* m_list = nullptr;
    LocationDelegate* m_delegate = nullptr;
};
