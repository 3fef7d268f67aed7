// Reaching a window's parts in a test the way a user's automation would: by
// the object names the window gives its controls, datasets and timers.
#pragma once

#include <QObject>
#include <QString>

#include <stdexcept>
#include <string>

namespace nubora::test {

// The part of 'window' named 'name' (searched through all its children);
// throws when there is none, so the test fails there and then.
template <typename T>
T* part(const QObject* window, const char* name)
{
    if (!window)
        throw std::logic_error(std::string("no window to look for '") + name + "' in");
    T* found = window->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::logic_error(std::string(window->metaObject()->className()) + " has no part '" + name +
                               "' of the kind asked for");
    return found;
}

} // namespace nubora::test
