#include "camera_scanner_plugin.h"

#include "../unsupported_service.h"

using namespace Qt::StringLiterals;

void CameraScannerPlugin::registerWith(engine::PluginRegistrar* registrar) {
    registerUnsupportedService(registrar, u"tallyport/camera_scanner"_s, u"tallyport/camera_scanner/events"_s,
                               u"Camera scanning"_s);
}
