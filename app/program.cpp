#include "program.h"

#include "forms.h"
#include "ulogin.h"
#include "umain.h"
#include "uservidor.h"
#include "usplash.h"

#include <QApplication>
#include <QTimer>

#include <memory>

namespace nubora {

int runProgram()
{
    auto mainWindow = std::make_unique<Tmain>();
    main = mainWindow.get();
    // The sign-in chain is given what it works on: the connection, the
    // table of login records and the main window's caption; it tells the
    // main window when the login record is written.
    auto loginDialog = std::make_unique<Tlogin>(mainWindow->connection(), mainWindow->loginRecord());
    QObject::connect(loginDialog.get(), &Tlogin::mainCaption, mainWindow.get(), &QWidget::setWindowTitle);
    QObject::connect(loginDialog.get(), &Tlogin::loginRecordOpened, mainWindow.get(), &Tmain::loginRecordOpened);
    login = loginDialog.get();
    auto serverWindow = std::make_unique<Tservidor>(mainWindow->connection());
    servidor = serverWindow.get();
    auto splashWindow = std::make_unique<Tsplash>();
    splash = splashWindow.get();

    // Shown from inside the running loop: a termination request during the
    // sign-in chain then ends every nested loop and this one.
    QTimer::singleShot(0, mainWindow.get(), [&] { mainWindow->showMaximized(); });
    const int status = QApplication::exec();

    splash = nullptr;
    splashWindow.reset();
    servidor = nullptr;
    serverWindow.reset();
    login = nullptr;
    loginDialog.reset();
    main = nullptr;
    mainWindow.reset();
    return status;
}

} // namespace nubora
