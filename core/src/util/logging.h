#pragma once

#include <QLoggingCategory>

// One category per layer, for failures the clerk does not see at once.
// Never log a token, a password or a personal field (names, phone numbers,
// free text the clerk typed); ids and codes of operations are fine.

// Talking to the service and the signed-in state.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
// The local databases: opening, upgrading, setting a damaged one aside.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
// Uploads and replays of work kept on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
// The Bluetooth printer: connecting, writing.
Q_DECLARE_LOGGING_CATEGORY(lcPrint)
// Code input: the camera scanner and the scan feedback.
Q_DECLARE_LOGGING_CATEGORY(lcScan)
// Screens and the work they start without waiting for it.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
