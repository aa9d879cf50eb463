#pragma once

class ErpApiClient;
class ErpSession;

namespace engine {
class Messenger;
}

// The objects the root shares with every screen, handed to each screen's
// constructor. The client is a plain value; the session is observable
// (screens that watch it connect to its changed() signal).
struct AppScope {
    ErpApiClient& api;
    ErpSession& session;
    // For screens that open their own handle on a native service.
    engine::Messenger& messenger;
};
