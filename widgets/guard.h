// Every handler of a window runs inside guard(): a failure it raises is shown
// in the error box and ends the handler, and the window stays as it was.
//
// Qt's widget libraries are built without exception support, so an exception
// must never unwind through them: it would skip their clean-up (a window
// half shown, a flag left set). Handlers therefore catch at their own edge,
// through guard() or on(); the application object catches whatever still
// reaches the event loop, as a last net.
#pragma once

#include "error.h"
#include "messagebox.h"

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <type_traits>

namespace nubora::widgets {

// The text of the error box for an exception, and for the one being handled.
QString exceptionMessage(const std::exception& e);
QString currentExceptionMessage();

// Runs f; a failure goes to the error box. True when f ended normally.
template <typename F>
bool guard(F&& f) noexcept
{
    try {
        std::invoke(std::forward<F>(f));
        return true;
    } catch (...) {
        errorBox(currentExceptionMessage());
        return false;
    }
}

// Connects 'signal' of 'sender' to 'handler', run on 'receiver' inside
// guard(). The handler takes no arguments: a member function such as
// &Tmain::Salir1Click, or a lambda.
template <typename Sender, typename Signal, typename Receiver, typename Handler>
QMetaObject::Connection on(Sender* sender, Signal signal, Receiver* receiver, Handler handler)
{
    return QObject::connect(sender, signal, receiver, [receiver, handler] {
        guard([&] {
            if constexpr (std::is_member_function_pointer_v<Handler>)
                (receiver->*handler)();
            else
                handler();
        });
    });
}

} // namespace nubora::widgets
