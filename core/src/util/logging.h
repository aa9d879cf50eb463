#pragma once

#include <QLoggingCategory>

// One category per layer, for failures the clerk does not see at once.
// Never log a token, a password or a personal field.

// Talking to the service and the signed-in state.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
// The local databases: opening, upgrading, setting a damaged one aside.
Q_DECLARE_LOGGING_CATEGORY(lcDb)
// Uploads and replays of work kept on the terminal.
Q_DECLARE_LOGGING_CATEGORY(lcSync)
