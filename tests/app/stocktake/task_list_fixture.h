#pragma once

#include "../root/root_stores_fixture.h"
#include "devserver_process.h"
#include "devserver_sign_in.h"
#include "recording_scan_feedback.h"
#include "scripted_screen_host.h"

#include "main/app_scope.h"
#include "platform/preferences.h"
#include "print/bluetooth_printer.h"
#include "screens/stocktake/task_list_screen_state.h"
#include "state/session.h"
#include "util/json_num.h"

// The task list's state over the root's real stores and a client of
// `baseUrl`, its pages and questions played by a scripted host.
struct TaskListFixture : RootStoresFixture {
    explicit TaskListFixture(const QString& baseUrl)
        : RootStoresFixture(baseUrl)
        , prefs(testsupport::awaitTask(platform::Preferences::load(engine.messenger())))
        , session(api, *prefs)
        , scope{api,
                session,
                engine.messenger(),
                stores->stocktake(),
                stores->offlineQueue(),
                stores->printer(),
                feedback,
                stores->currentWarehouse()} {}
    ~TaskListFixture() { state.reset(); }

    // Made on demand so a test can script the server first: the state starts nothing by itself.
    TaskListScreenState& list() {
        if (!state)
            state = std::make_unique<TaskListScreenState>(scope, host, PageFactory());
        return *state;
    }

    std::unique_ptr<platform::Preferences> prefs;
    ErpSession session;
    testsupport::RecordingScanFeedback feedback;
    AppScope scope;
    testsupport::ScriptedScreenHost host;
    std::unique_ptr<TaskListScreenState> state;
};
