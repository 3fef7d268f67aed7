// Looking up the server's host name with a limit on the wait.
//
// The system's resolver has no deadline of its own that a program can set:
// a name service that never answers holds the caller for its own retries,
// 20 s and more. The lookup therefore runs on a short-lived worker thread
// while the caller waits at most the limit; a lookup still running then is
// left to finish on its own and its answer is dropped.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace nubora::data {

struct HostLookup {
    enum class Outcome { Found, Unknown, TimedOut };
    Outcome outcome = Outcome::Unknown;
    std::vector<std::string> addresses; // numeric, in the resolver's order
    int code = 0;                       // the resolver's code when Unknown
};

// A name that needs no lookup (empty, "localhost", or already a numeric
// IPv4 or IPv6 address) is Found as it is.
HostLookup lookUpHost(const std::string& host, std::chrono::milliseconds limit);

} // namespace nubora::data
