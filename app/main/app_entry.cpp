#include "main/app_environment.h"
#include "main/app_runtime.h"
#include "util/fire_and_forget.h"

#include <engine/app_context.h>

using namespace Qt::StringLiterals;

extern "C" __attribute__((visibility("default"))) int tallyport_app_entry(engine::AppContext* context) {
    installAppEnvironment();
    context->setTitle(u"仓立达 · 盘点机"_s);
    auto* runtime = new AppRuntime(*context);
    // Runs on the event loop until the root is shown; the runtime lives with the root view.
    fireAndForget(runtime->start());
    return 0;
}
