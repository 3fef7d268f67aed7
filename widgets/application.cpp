#include "application.h"

#include "busy.h"
#include "guard.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QThread>
#include <QTranslator>

namespace nubora::widgets {

namespace {

// The toolkit's own texts (a text field's context menu, the standard
// dialogs) in Spanish, as nubora's own are: the toolkit's Spanish catalogue,
// beside nubora.exe on Windows (translations\), the system's on Linux.
// Without it those texts stay English; nothing else changes.
void loadToolkitTranslations(QCoreApplication& app)
{
    auto* translator = new QTranslator(&app);
    const QString name = QStringLiteral("qtbase_es");
    QStringList folders;
#ifdef _WIN32
    folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
#endif
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const QString& folder : folders) {
        if (translator->load(name, folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    delete translator;
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    loadToolkitTranslations(*this);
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
