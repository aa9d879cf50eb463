#pragma once

// Process-wide settings the application needs before its first page: the
// "ErpSans" font family and the icon font, the zh_CN locale whatever the
// system reports, and Qt's own Chinese texts for its standard dialogs.
void installAppEnvironment();
