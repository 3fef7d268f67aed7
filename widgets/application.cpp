#include "application.h"

#include "busy.h"
#include "guard.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace nubora::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) { installBusyCursor(); }

Application::~Application() { removeBusyCursor(); }

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        errorBox(currentExceptionMessage());
        return false;
    }
}

// Outside every event loop there is no run to end; exit() would only make
// the next loop return at once.
void requestTermination()
{
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(0);
}

void installBusyCursor()
{
    data::setBusyHook([](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        else
            QGuiApplication::restoreOverrideCursor();
    });
}

void removeBusyCursor() { data::setBusyHook({}); }

} // namespace nubora::widgets
