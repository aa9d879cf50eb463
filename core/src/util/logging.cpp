#include "util/logging.h"

Q_LOGGING_CATEGORY(lcApi, "tallyport.api")
