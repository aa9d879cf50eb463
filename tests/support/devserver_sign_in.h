#pragma once

#include "await_task.h"
#include "devserver_process.h"

#include "api/api_client.h"
#include "util/json_num.h"

namespace testsupport {

// Signs `api` in to erp-devserver with the demo account and works in store
// `storeId` from then on. False when the service refused.
inline bool signInToDevServer(ErpApiClient& api, qint64 storeId = 1) {
    Json login = Json::object();
    login["account"] = DevServerProcess::demoAccount().toStdString();
    login["password"] = DevServerProcess::demoPassword().toStdString();
    const ApiResult<Json> signedIn = awaitTask(api.post(QStringLiteral("/login"), login));
    if (!signedIn.isSuccess())
        return false;
    api.token = jsonText(jsonAt(signedIn.data(), "token"));
    api.storeId = storeId;
    return true;
}

} // namespace testsupport
