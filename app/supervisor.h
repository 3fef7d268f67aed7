// The supervision of a signed-in session: the stop and suspension checks
// on reboot, the exit stamp of the run's login record, and the menus the
// user's group may see. The main window owns one (a child of it, so its
// parts keep their object names under the window: "Timer1", "qreboot",
// "qgroup", "qx") and hands it the few pieces it works on; the window's
// events and menu commands are passed on to it. How the checks run, and
// never nest, is told in supervisor.cpp.
#pragma once

#include "datalayer.h"

#include <QDeadlineTimer>
#include <QObject>

class QAction;
class QMdiArea;
class QTimer;
class QWidget;
class QWindow;

namespace nubora {

class Supervisor final : public QObject {
    Q_OBJECT
public:
    // The menu bar entries (umain.ui's menus) whose visibility the user's
    // group decides; the menus stay the window's.
    struct GroupMenus {
        QAction* Ventas1;
        QAction* Facturacin1;
        QAction* Pedidos1;
        QAction* Clientes1;
        QAction* Inventarios1;
        QAction* Proveedores1;
        QAction* Bancos1;
        QAction* Herramientas1;
    };

    // db1: the run's connection; tlog: the table of login records, whose
    // current row is this run's; DataSource1: tlog's data source, which
    // qgroup follows; window: the main window, whose activations start a
    // check and whose close ends the run; area: where the working windows
    // are, closed before the run ends; menus: as above. All of them outlive
    // the supervisor.
    Supervisor(data::Connection& db1, data::Table& tlog, data::DataSource& DataSource1, QWidget& window, QMdiArea& area,
               const GroupMenus& menus, QObject* parent);

    // Sign-in wrote the login record of this run, tlog's current row: from
    // here on the session is supervised and its record closed at the end.
    // A run without one is never checked and changes no row of log.
    void loginRecordOpened();

    // Sign-in ended while the window was already active: the first
    // activation runs from the event loop.
    void activateAfterSignIn();

    // The window became active (its FormActivate): a check runs when this is
    // an activation of the session (see supervisor.cpp).
    void windowActivated();

    // The window is asked to close: true when every working window closed,
    // or when the supervision itself ends the run (a check runs).
    bool windowMayClose();

    // The window closed: no check runs any more.
    void windowClosed();

    // The window goes (its FormDestroy): the login record gets its exit stamp.
    void runEnded();

    // The commands of the menu "Sistema": stop the system (it runs as a
    // check) and resume it.
    void DetenerSistema1Click();
    void ReanudarSistema2Click();

private:
    void Timer1Timer();
    void CheckSuspension();
    void CloseSessionRecord();
    void ApplyGroupMenus();

    void activated();
    void activationCheck();
    void timerCheck();
    bool followUser();
    void endSession(const QString& cause, bool stamp);
    void stopSystem();
    void runCheck(void (Supervisor::*check)());
    void deferActivation();
    void focusWindowChanged(QWindow* focused);
    void stampLoginRecord();
    bool stopMarkerFound();
    void endForMaintenance();
    bool closeWorkingWindows();
    void showGroupMenus(const QString& group);

    data::Connection& db1;
    data::Table& tlog;
    QWidget& window_;
    QMdiArea& area_;
    const GroupMenus menus_;

    data::Query* qgroup;  // the signed-in user's row of users
    data::Query* qreboot; // the rows of reboot, read at every check
    data::Query* qx;      // the stop and resume statements
    QTimer* Timer1;       // the period of the suspension check, 10 s

    bool loginRecord_ = false;        // this run wrote its login record
    bool checking_ = false;           // a check runs or its box is on screen, or the working windows close
    bool ending_ = false;             // the window closed: the run is ending
    bool focusOnBox_ = false;         // the focus is in one of nubora's message boxes
    bool focusOnOtherWindow_ = false; // the focus is in another window of the program
    bool activatedOnce_ = false;      // the first activation after sign-in ran
    bool stoppedHere_ = false;        // this run wrote the stop marker
    bool activationPending_ = false;  // an activation waits for the quiet period
    bool apartTold_ = false;          // the cluster's lost majority was shown in this outage
    QString userRowSql_;              // under the user's own account: the user's row of users
    QDeadlineTimer quietUntil_;       // after a failed check: activations wait
    QTimer* deferredActivation_;
};

} // namespace nubora
