// The busy hook: the program shows its busy cursor while the data layer
// waits for the server. The data layer calls the hook around every round
// trip (connect, statement, close); the application installs it, since the
// data layer itself knows nothing of windows or cursors.
#pragma once

#include <functional>

namespace nubora::data {

// Called with true when a round trip starts and false when it ends.
using BusyHook = std::function<void(bool busy)>;
void setBusyHook(BusyHook hook);

// Calls the hook for the span of one round trip.
class BusyScope {
public:
    BusyScope();
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
};

} // namespace nubora::data
