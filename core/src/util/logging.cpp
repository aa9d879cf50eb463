/*
 * Defines the logging categories; a filter rule for tallyport.* covers them all.
 */
#include "util/logging.h"

Q_LOGGING_CATEGORY(lcApi, "tallyport.api")
Q_LOGGING_CATEGORY(lcDb, "tallyport.db")
Q_LOGGING_CATEGORY(lcSync, "tallyport.sync")
Q_LOGGING_CATEGORY(lcPrint, "tallyport.print")
Q_LOGGING_CATEGORY(lcScan, "tallyport.scan")
Q_LOGGING_CATEGORY(lcUi, "tallyport.ui")
