/*
 * Maps the outcome of a send to at most one toast and returns it unchanged; a dropped send stays
 * silent.
 */
#include "screens/common/completion_report.h"

#include "screens/common/action_runner.h"
#include "toolkit/screen_host.h"

PdaSendResult::Outcome reportCompletion(const PdaSendResult& result, ScreenHost& host,
                                        const ScreenAction& action) {
    switch (result.outcome) {
    case PdaSendResult::Outcome::sent:
        host.toast(ToastKind::success, result.message);
        break;
    case PdaSendResult::Outcome::queued:
        host.toast(ToastKind::warning, result.message);
        break;
    case PdaSendResult::Outcome::refused:
        // Unlike the host's toasts above, fail() checks for itself that the screen is still shown.
        action.fail(result.message);
        break;
    case PdaSendResult::Outcome::dropped:
        break;
    }
    return result.outcome;
}
