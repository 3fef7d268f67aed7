/*
 * Keeps one hook for the whole program; each BusyScope calls it with true when built and false
 * when destroyed.
 */
#include "busy.h"

namespace nubora::data {

namespace {
BusyHook& hook()
{
    static BusyHook h;
    return h;
}
} // namespace

void setBusyHook(BusyHook h) { hook() = std::move(h); }

BusyScope::BusyScope()
{
    // Calling an empty std::function would throw, so without a hook the scope does nothing.
    if (hook())
        hook()(true);
}

BusyScope::~BusyScope()
{
    if (hook())
        hook()(false);
}

} // namespace nubora::data
