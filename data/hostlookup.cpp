/*
 * Resolves a server's host name into numeric address texts under a time limit. lookUpHost returns
 * names that need no resolver at once and hands the others to resolve on a detached thread. The
 * two threads meet only in a shared Pending: the worker stores its result and sets the flag under
 * the mutex, and the caller waits on the condition variable for that flag.
 */
#include "hostlookup.h"

#include "socketlibrary.h"

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <strings.h>
#include <sys/socket.h>
#endif

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace nubora::data {

namespace {

#ifdef _WIN32
// The socket library of each lookup (SocketLibrary); one that does not
// start leaves the lookup to fail as an unknown host.
constexpr WORD kSocketVersion = MAKEWORD(2, 2);

int strcasecmp(const char* a, const char* b) { return _stricmp(a, b); }
#endif

bool needsNoLookup(const std::string& host)
{
    if (host.empty() || strcasecmp(host.c_str(), "localhost") == 0)
        return true; // the client library looks it up itself
#ifdef _WIN32
    const SocketLibrary sockets(kSocketVersion);
#endif
    // Sized for the larger of the two forms: an IPv4 address fills 4 of the 16 bytes. Only the
    // return codes matter; the parsed bytes are dropped.
    unsigned char address[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), address) == 1 || inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// What the worker and the waiting caller share; whoever leaves last frees it.
struct Pending {
    std::mutex mutex;
    std::condition_variable done;
    // Tells a real completion from a spurious wakeup; read and written under the mutex.
    bool finished = false;
    HostLookup result;
};

HostLookup resolve(const std::string& host)
{
#ifdef _WIN32
    const SocketLibrary sockets(kSocketVersion);
#endif
    HostLookup lookup;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps the resolver from listing an address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(host.c_str(), nullptr, &hints, &list);
    if (rc != 0) {
        lookup.outcome = HostLookup::Outcome::Unknown;
        lookup.code = rc;
        return lookup;
    }
    for (const addrinfo* a = list; a; a = a->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* where =
            a->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr);
        if ((a->ai_family == AF_INET || a->ai_family == AF_INET6) &&
            inet_ntop(a->ai_family, where, text, sizeof text)) {
            std::string address = text;
            // A repeated address keeps its first place: A, B, A gives A, B.
            bool seen = false;
            for (const std::string& s : lookup.addresses)
                seen = seen || s == address;
            if (!seen)
                lookup.addresses.push_back(std::move(address));
        }
    }
    freeaddrinfo(list);
    lookup.outcome = lookup.addresses.empty() ? HostLookup::Outcome::Unknown : HostLookup::Outcome::Found;
    // The resolver succeeded but gave no IPv4 or IPv6 address, so rc is 0 and the code for an
    // unknown name stands in.
    if (lookup.addresses.empty())
        lookup.code = EAI_NONAME;
    return lookup;
}

} // namespace

HostLookup lookUpHost(const std::string& host, std::chrono::milliseconds limit)
{
    if (needsNoLookup(host))
        return {HostLookup::Outcome::Found, {host}, 0};

    auto pending = std::make_shared<Pending>();
    try {
        // Both captures are copies, because the thread may outlive this call and its arguments.
        std::thread([pending, host] {
            // Resolved before locking: wait_for must retake the mutex to return, so a lock held
            // here would defeat the limit.
            HostLookup result = resolve(host);
            const std::lock_guard lock(pending->mutex);
            pending->result = std::move(result);
            pending->finished = true;
            pending->done.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        return resolve(host); // no thread to spare: look up without a limit
    }
    std::unique_lock lock(pending->mutex);
    // The flag is tested before sleeping, so a worker that finished first is not missed.
    if (!pending->done.wait_for(lock, limit, [&] { return pending->finished; }))
        return {HostLookup::Outcome::TimedOut, {}, 0};
    return pending->result;
}

} // namespace nubora::data
