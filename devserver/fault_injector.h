#pragma once

#include "json.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// A planned misbehaviour for the next `remaining` requests that match.
struct Fault {
    enum class Action {
        Status, // answer `status` instead of serving the request
        Stall,  // wait `ms`, then answer `status` or serve the request
        Drop,   // close the connection without serving the request
        // Serve the request (its changes are made), then spoil the answer:
        ApplyThenDrop,   // close the connection without an answer
        ApplyThenStatus, // answer `status` (default 504)
        ApplyThenHtml,   // answer `status` (default 200) with an HTML page
        Truncate,        // send the real answer's status and headers and half its body, then close
    };

    std::int64_t id = 0;
    std::string method; // empty: any method
    std::string path;   // empty: any /api path; a trailing "*" matches by prefix
    Action action = Action::Status;
    // Status, ApplyThenStatus, ApplyThenHtml: the answer; Stall: the answer after the pause (0: serve
    // normally)
    int status = 0;
    int ms = 0; // Stall only
    int remaining = 1;
    std::optional<Json> body;

    bool matches(const std::string& requestMethod, const std::string& requestPath) const;
    // The request is served first and its answer spoilt afterwards.
    bool actsAfterServing() const;
    Json toJson() const;
    // Reads a fault from the dev API's JSON; throws ApiError (422) on a bad field.
    static Fault fromJson(const Json& json);
};

// The faults that are armed. Requests run on many threads, so every access is locked.
class FaultInjector {
public:
    Fault add(Fault fault);
    // Takes one use of the first armed fault that matches, if any.
    std::optional<Fault> take(const std::string& method, const std::string& path);
    std::vector<Fault> list() const;
    bool remove(std::int64_t id);
    void clear();

    // Waits up to `duration`; cut short by clear() and shutdown() so a stalled
    // request never holds the service up.
    void stall(std::chrono::milliseconds duration);
    void shutdown();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Fault> m_faults;
    std::int64_t m_nextId = 1;
    std::uint64_t m_generation = 0;
    bool m_shutdown = false;
};
