#pragma once

class Database;
class TokenService;
class FaultInjector;

// What every group of routes may use. Owned by DevServer, outlives all requests.
struct ServiceContext {
    Database& db;
    TokenService& tokens;
    FaultInjector& faults;
};
