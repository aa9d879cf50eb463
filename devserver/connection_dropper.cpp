/*
 * Finds the process's own socket for one client connection and shuts it down. It walks the
 * descriptors listed in /proc/self/fd, which ties it to Linux, and compares both ports and the
 * peer address until one matches.
 */
#include "connection_dropper.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {
int portOf(const sockaddr_storage& addr) {
    if (addr.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(addr).sin_port);
    if (addr.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(addr).sin6_port);
    // No real port equals -1, so sockets of other families don't match.
    return -1;
}

std::string addressOf(const sockaddr_storage& addr) {
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(addr).sin_addr, text, sizeof text);
    else if (addr.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(addr).sin6_addr, text, sizeof text);
    return text;
}

// Descriptors that are files or pipes fail getsockname, and listening sockets fail getpeername, so
// both drop out here. The address is compared as text and must have the form inet_ntop writes.
bool isConnection(int fd, const std::string& remoteAddr, int remotePort, int localPort) {
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localLen = sizeof local;
    socklen_t peerLen = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0)
        return false;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0)
        return false;
    return portOf(local) == localPort && portOf(peer) == remotePort && addressOf(peer) == remoteAddr;
}
} // namespace

bool ConnectionDropper::drop(const std::string& remoteAddr, int remotePort, int localPort) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return false;
    bool dropped = false;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and ".." as well as the descriptor opened for this listing.
        if (end == entry->d_name || *end != '\0' || fd == dirfd(dir))
            continue;
        if (isConnection(static_cast<int>(fd), remoteAddr, remotePort, localPort)) {
            // Shut down but not closed: the number still belongs to the library, and closing it
            // here could let a new descriptor take it before the library's own close.
            shutdown(static_cast<int>(fd), SHUT_RDWR);
            dropped = true;
            break;
        }
    }
    closedir(dir);
    return dropped;
}
