#include "ble_central_plugin.h"

#include "../unsupported_service.h"

using namespace Qt::StringLiterals;

void BleCentralPlugin::registerWith(engine::PluginRegistrar* registrar) {
    registerUnsupportedService(registrar, u"tallyport/ble_central"_s, u"tallyport/ble_central/events"_s,
                               u"Bluetooth LE"_s);
}
