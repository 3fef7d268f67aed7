// The working windows of a signed-in main window, and opening one through
// its menu command, as a user would.
#pragma once

#include "parts.h"
#include "umain.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <vector>

namespace nubora::test {

inline void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The working windows of a class, in the order they were opened.
template <typename W>
std::vector<W*> childrenOf(const Tmain& main)
{
    std::vector<W*> found;
    for (QMdiSubWindow* w : main.mdiArea()->subWindowList(QMdiArea::CreationOrder))
        if (auto* form = qobject_cast<W*>(w->widget()))
            found.push_back(form);
    return found;
}

// Triggers the menu command 'action': the window of class W it opened.
template <typename W>
W* openFromMenu(Tmain& main, const char* action)
{
    const auto before = childrenOf<W>(main);
    part<QAction>(&main, action)->trigger();
    settle();
    for (W* w : childrenOf<W>(main))
        if (std::find(before.begin(), before.end(), w) == before.end())
            return w;
    ADD_FAILURE() << "the menu command " << action << " opened no window";
    return nullptr;
}

} // namespace nubora::test
