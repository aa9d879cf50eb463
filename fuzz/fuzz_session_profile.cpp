// The session's readers: the sign-in and profile answer, the bootstrap
// answer, the token, and the user kept in the preference file.
//
// Input: an answer body. The user it names goes through the preference
// file's copy and must come back unchanged.

#include "fuzz_check.h"

#include "state/session_profile.h"
#include "util/json_bounded.h"

#include <QSet>

namespace {

bool isSet(const QStringList& list) {
    return QSet<QString>(list.begin(), list.end()).size() == list.size();
}

void checkUserKept(const ErpUser& user) {
    // What persisting writes (the dump of toJson), what restoring reads back.
    const QString kept = QString::fromStdString(user.toJson().dump());
    const std::optional<ErpUser> restored = ErpUser::fromCachedText(kept);
    FUZZ_CHECK(restored.has_value());
    FUZZ_CHECK(*restored == user);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = inputView(data, size);
    const QString text = QString::fromUtf8(input.data(), qsizetype(input.size()));

    // The preference file's copy may be anything an editor left there.
    if (const std::optional<ErpUser> cached = ErpUser::fromCachedText(text))
        checkUserKept(*cached);

    const std::optional<Json> answer = parseJsonBounded(text.toUtf8());
    if (!answer)
        return 0;

    readSessionToken(*answer);

    const SessionProfile profile = readSessionProfile(*answer);
    if (profile.user)
        checkUserKept(*profile.user);
    // Permissions and plug-ins are sets kept in the order the service sent them.
    if (profile.permissions)
        FUZZ_CHECK(isSet(*profile.permissions));
    if (profile.enabledPlugins)
        FUZZ_CHECK(isSet(*profile.enabledPlugins));

    if (const std::optional<SessionBootstrap> bootstrap = readSessionBootstrap(*answer)) {
        if (bootstrap->permissions)
            FUZZ_CHECK(isSet(*bootstrap->permissions));
        if (bootstrap->enabledPlugins)
            FUZZ_CHECK(isSet(*bootstrap->enabledPlugins));
    }
    return 0;
}
