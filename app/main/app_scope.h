#pragma once

class BluetoothPrinter;
class CurrentWarehouse;
class ErpApiClient;
class ErpSession;
class PdaOfflineQueue;
class ScanFeedback;
class StocktakeSession;

namespace engine {
class Messenger;
}

// The objects the root shares with every screen, handed to each screen's
// constructor. The client, the printer and the feedback are read as plain values; the
// session, the stocktake store, the offline queue and the current warehouse are
// observable (screens that watch them connect to their changed() signal).
struct AppScope {
    ErpApiClient& api;
    ErpSession& session;
    // For screens that open their own handle on a native service.
    engine::Messenger& messenger;
    StocktakeSession& stocktake;
    PdaOfflineQueue& offlineQueue;
    BluetoothPrinter& printer;
    // The click or alert after a scan.
    ScanFeedback& feedback;
    // The warehouse the warehouse screens work in.
    CurrentWarehouse& warehouse;
};
