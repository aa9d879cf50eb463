#pragma once

#include <string>

// Ends one client connection without an answer. The HTTP library does not hand
// its sockets to handlers, so the socket is found by its two port numbers and
// shut down; the library then fails to write and closes it as usual.
class ConnectionDropper {
public:
    static bool drop(const std::string& remoteAddr, int remotePort, int localPort);
};
