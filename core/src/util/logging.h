#pragma once

#include <QLoggingCategory>

// Failures of talking to the service and of the signed-in state that the
// clerk does not see at once. Never log a token, a password or a personal field.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
