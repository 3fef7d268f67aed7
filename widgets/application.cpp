#include "application.h"

#include "busy.h"
#include "guard.h"

#include <QCursor>
#include <QGuiApplication>

namespace nubora::widgets {

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    installBusyCursor();
}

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

void requestTermination() { QCoreApplication::exit(0); }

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
