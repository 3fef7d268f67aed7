// The supervision of the main window's session. Every workstation meets the
// others only through two tables:
// - reboot: a row with rb "nub", wherever it stands among the rows, stops
//   the system: every client ends at its next check (an activation or a
//   tick of Timer1, so within one period), except the client that wrote
//   the marker in this run, which stays to resume the system; a row with
//   id "3" and a user's name suspends that user (the user's client signs
//   itself out at its next check, within one period of Timer1; under the
//   user's own server account the name in any letter case);
// - log: the login record of this run, written by sign-in, is stamped with
//   the exit date and time and estado "NO" when the run ends (under the
//   user's own account with the server's clock, once).
// The user's group, read once at the first activation (under the user's
// own server account at every check, below), decides the menus the user
// sees; in the default mode menu visibility is the client's only access
// control.
//
// Checks (the activation's and the timer's) never nest: while a check runs
// or a box it raised is on screen, no other check starts. An activation is
// the first one after sign-in, or the focus coming back to the main window
// from another window of the program; the focus coming back from one of
// nubora's message boxes, from another application or from no window is
// not, so closing a box starts no check. After a check failed
// (the server unreachable, say), activations wait one timer period and
// then run once, so the user sees at most one error box per period; the
// timer's ticks report a lasting failure again each period, except a
// cluster without its majority, which is told once until a check gets
// through again. A window that has closed runs no further check.
//
// Under the user's own server account ("cuentas del servidor") the server
// may cut the session off: the user removed, their password changed, their
// group moved to another role. Every check then reads the user's row of
// users again, so the menus follow the group the server's role now gives;
// a run whose user is gone from users, or whose reconnect the server
// refuses for the account, ends with the administrator's message and the
// cause. A run of the default mode ends the same way when the server no
// longer takes the profile's account.
#include "supervisor.h"

#include "guard.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <utility>

namespace nubora {

namespace {

const QString kAdministratorCaption = QStringLiteral("Mensaje de Administrador de nubora");
// The first line of every message that ends a run the administrator cut off.
const QString kConnectionCancelled =
    QStringLiteral("El Administrador de nubora a cancelado su conexión, nubora se cerrara ahora.\r");

void administratorMessage(const QString& text, widgets::BoxIcon icon)
{
    widgets::messageBox(text, kAdministratorCaption, icon);
}

bool isMessageBox(const QWindow* window)
{
    if (!window)
        return false;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window)
            return qobject_cast<QMessageBox*>(w) != nullptr;
    return false;
}

} // namespace

Supervisor::Supervisor(data::Connection& db1, data::Table& tlog, data::DataSource& DataSource1, QWidget& window,
                       QMdiArea& area, const GroupMenus& menus, QObject* parent)
    : QObject(parent), db1(db1), tlog(tlog), window_(window), area_(area), menus_(menus),
      qgroup(new data::Query(db1, QStringLiteral("qgroup"), this)),
      qreboot(new data::Query(db1, QStringLiteral("qreboot"), this)),
      qx(new data::Query(db1, QStringLiteral("qx"), this)), Timer1(new QTimer(this)),
      deferredActivation_(new QTimer(this))
{
    Timer1->setObjectName(QStringLiteral("Timer1"));
    qgroup->setSql(QStringLiteral("select * from users"));
    qgroup->setMaster(&DataSource1, QStringLiteral("usuario=usuario"));

    // Disabled until the first activation after sign-in.
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &Supervisor::Timer1Timer);
    deferredActivation_->setSingleShot(true);
    connect(deferredActivation_, &QTimer::timeout, this, &Supervisor::activated);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &Supervisor::focusWindowChanged);
}

void Supervisor::loginRecordOpened()
{
    loginRecord_ = true;
    // Under the user's own server account, the user's row without the
    // password, which that account may not read, read again at every
    // check (followUser).
    if (db1.userAccount()) {
        userRowSql_ = data::usersQuery(db1) + QStringLiteral(" where usuario = ?");
        qgroup->setSql(userRowSql_, {tlog.fieldByName(QStringLiteral("usuario")).asString()});
    }
    // Until the group is known the entries it may hide stay hidden: a first
    // activation that fails shows nothing the user may not use.
    showGroupMenus(QString());
}

void Supervisor::activateAfterSignIn()
{
    if (window_.isActiveWindow())
        deferredActivation_->start(0);
}

// Only the first activation after sign-in, or one from another window of
// the program, is an activation of the session.
void Supervisor::windowActivated()
{
    const bool fromBox = focusOnBox_;
    const bool fromProgram = focusOnOtherWindow_;
    focusOnBox_ = false;
    focusOnOtherWindow_ = false;
    if (!fromBox && (fromProgram || !activatedOnce_))
        activated();
}

// Some platforms pass the focus from a closing window to no window first,
// then to the main window: only another window of the program (or this
// one's activation) forgets where the focus was. The focus leaving for
// another application also goes to no window, so coming back from there
// finds neither flag set.
void Supervisor::focusWindowChanged(QWindow* focused)
{
    if (focused && focused != window_.windowHandle()) {
        focusOnBox_ = isMessageBox(focused);
        focusOnOtherWindow_ = !focusOnBox_;
    }
}

void Supervisor::activated()
{
    if (!loginRecord_ || ending_)
        return;
    if (checking_ || !quietUntil_.hasExpired()) {
        activationPending_ = true;
        deferActivation();
        return;
    }
    activationPending_ = false;
    activatedOnce_ = true;
    runCheck(&Supervisor::activationCheck);
}

void Supervisor::deferActivation()
{
    // A running check defers its own pending activation when it ends.
    if (checking_ || ending_)
        return;
    deferredActivation_->start(int(std::max<qint64>(0, quietUntil_.remainingTime())));
}

// A check's failure shows its error box, but for two: the server no longer
// takes the session's account, which ends the run; and a cluster without
// its majority, told once until a check gets through again.
void Supervisor::runCheck(void (Supervisor::*check)())
{
    checking_ = true;
    bool failed = false;
    const bool ran = widgets::guard([&] {
        try {
            (this->*check)();
        } catch (const Error&) {
            failed = true;
            if (db1.accountRefused()) {
                endSession(data::messages::accountRefused(db1.userAccount()) + u'.', false);
                return;
            }
            if (db1.trouble() == data::Connection::Trouble::ClusterApart) {
                if (std::exchange(apartTold_, true))
                    return;
            }
            throw;
        }
        apartTold_ = false;
    });
    checking_ = false;
    quietUntil_ = ran && !failed ? QDeadlineTimer() : QDeadlineTimer(Timer1->interval());
    if (activationPending_)
        deferActivation();
}

void Supervisor::Timer1Timer()
{
    if (!loginRecord_ || ending_ || checking_)
        return;
    runCheck(&Supervisor::timerCheck);
}

// A tick: the stop and suspension checks; under the user's own account
// also the user's row and the menus of its group.
void Supervisor::timerCheck()
{
    if (followUser())
        return;
    CheckSuspension();
    if (db1.userAccount() && !ending_)
        ApplyGroupMenus();
}

// Under the user's own account, the user's row read again (qgroup, which
// the group is read from): false while the user is there. A user gone from
// users was removed, whether or not the server ended the session: the run
// ends, its record stamped where the session still may. The row is read by
// the name as typed at sign-in, which the server compares in any letter
// case, as it names the account; qgroup then keeps the row of the exact
// name only, as its link says.
bool Supervisor::followUser()
{
    if (userRowSql_.isEmpty() || ending_)
        return false;
    const QString user = tlog.fieldByName(QStringLiteral("usuario")).asString();
    qgroup->reopen(userRowSql_, {user});
    if (qgroup->recordCount() > 0)
        return false;
    qx->reopen(QStringLiteral("select count(*) as n from users where usuario = ?"), {user});
    if (qx->fieldByName(QStringLiteral("n")).asString() != QLatin1String("0"))
        return false;
    endSession(QStringLiteral("Este usuario fue eliminado del Sistema."), true);
    return true;
}

// The administrator cut this run off: the message and its cause, after the
// record's exit stamp when 'stamp' (the session may still write it), and
// the window closes.
void Supervisor::endSession(const QString& cause, bool stamp)
{
    Timer1->stop();
    if (stamp)
        widgets::guard([&] { CloseSessionRecord(); });
    widgets::guard([&] { administratorMessage(kConnectionCancelled + cause, widgets::BoxIcon::Information); });
    window_.close();
}

// The steps of the window's activation: the timer, the stop and suspension
// checks (one read of reboot) and the menus, in this order. The timer runs
// from the first activation on, also when its check fails: the ticks are
// then what still brings a stop or a suspension to this client. A check
// that ends the run stops it again; a closing window still runs the steps
// after the stop message.
void Supervisor::activationCheck()
{
    // Enabling a running timer keeps its period; a closed window has no
    // more periods to run.
    if (!ending_ && !Timer1->isActive())
        Timer1->start();
    if (followUser())
        return;
    CheckSuspension();
    ApplyGroupMenus();
}

// A stop marker among the rows of qreboot that ends this client: any row's
// rb "nub", unless this run wrote the marker itself.
bool Supervisor::stopMarkerFound()
{
    if (stoppedHere_ || ending_)
        return false;
    // A scan of the rows from the first, the text compared exactly; the
    // first row stays current for the suspension check.
    if (!qreboot->locate(QStringLiteral("rb"), QStringLiteral("nub")))
        return false;
    qreboot->first();
    return true;
}

// The maintenance message, then the window closes. The steps after it
// still run (the suspension check of the same activation or tick).
void Supervisor::endForMaintenance()
{
    Timer1->stop();
    widgets::guard([&] {
        administratorMessage(QStringLiteral("El Administrador de nubora esta actualizando el sistema , nubora "
                                            "se cerrara ahora por.\rMantenimiento y Respaldo del Sistema. "
                                            "por favor cierre esta ventana."),
                             widgets::BoxIcon::Information);
    });
    window_.close();
}

// Every check (the activation's, the timer's, the one after a stop) reads
// reboot once: a stop marker there ends the run as at an activation. Then
// the user is suspended by the first reboot row of the user's name when
// that row's id is "3", unless the group is "admin". The name is the
// user's exact name; under the user's own account, which is one per name
// in any letter case, the name in any letter case.
void Supervisor::CheckSuspension()
{
    qreboot->reopen(QStringLiteral("select * from reboot"));
    if (stopMarkerFound())
        endForMaintenance();
    const QString user = tlog.fieldByName(QStringLiteral("usuario")).asString();
    qgroup->open();
    const QString group = qgroup->fieldByName(QStringLiteral("grupo")).asString();
    const bool anyCase = db1.userAccount();
    const auto isUser = [&](const QString& name) {
        return anyCase ? data::accountName(name) == data::accountName(user) : name == user;
    };
    // Not found: the first row stays current.
    if (anyCase) {
        const data::Field& usuario = qreboot->fieldByName(QStringLiteral("usuario"));
        for (int row = 0; row < qreboot->recordCount(); ++row)
            if (isUser(qreboot->textAt(row, usuario))) {
                qreboot->moveTo(row);
                break;
            }
    } else {
        qreboot->locate(QStringLiteral("usuario"), user);
    }
    const QString id = qreboot->fieldByName(QStringLiteral("id")).asString();
    const QString rowUser = qreboot->fieldByName(QStringLiteral("usuario")).asString();
    const QString reason = qreboot->fieldByName(QStringLiteral("comentario")).asString();
    if (group == QLatin1String("admin") || !isUser(rowUser) || id != QLatin1String("3"))
        return;
    Timer1->stop();
    // Whatever fails on the way (the stamp, the box), the suspended run
    // ends; its record is stamped again when the window goes.
    widgets::guard([&] { CloseSessionRecord(); });
    widgets::guard([&] {
        administratorMessage(QStringLiteral("El Administrador de nubora a cancelado su conexión, nubora se "
                                            "cerrara ahora.\rEste usuario esta Suspendido del Sistema.\r\r") +
                                 reason,
                             widgets::BoxIcon::Information);
    });
    window_.close();
}

void Supervisor::CloseSessionRecord() { stampLoginRecord(); }

// The window's close asked: the working windows close first, each as its
// own close does. One that cannot finish its close keeps the window open,
// unless the supervision itself closes the window (a check runs): the
// system stopped or the user suspended ends the run all the same.
bool Supervisor::windowMayClose() { return closeWorkingWindows() || checking_; }

// True when every working window closed. While they close (and a box one
// of them raises is on screen) no check starts: a close that the check
// would make meanwhile ends the run later, not halfway through this one.
bool Supervisor::closeWorkingWindows()
{
    if (checking_) {
        area_.closeAllSubWindows();
    } else {
        checking_ = true;
        area_.closeAllSubWindows();
        checking_ = false;
        if (activationPending_)
            deferActivation();
    }
    // A window that closed has left the area's list.
    const QList<QMdiSubWindow*> left = area_.subWindowList();
    return std::none_of(left.begin(), left.end(), [](const QMdiSubWindow* w) { return !w->isHidden(); });
}

void Supervisor::windowClosed()
{
    ending_ = true;
    Timer1->stop();
    deferredActivation_->stop();
}

// The run ends: its login record gets the exit stamp, a second time after a
// suspension. A run that wrote no login record changes no row.
void Supervisor::runEnded()
{
    // Nothing reaches a server that refused the account.
    if (!loginRecord_ || db1.accountRefused())
        return;
    tlog.open();
    stampLoginRecord();
    tlog.close();
}

// Under the user's own account the server stamps the exit too: the time is
// the server's (data::serverStamp), and a record the server holds closed
// already (stamped at a suspension, or by the user elsewhere) is left as
// it is, as the server changes a closed record no more.
void Supervisor::stampLoginRecord()
{
    QDateTime exitDate = QDateTime::currentDateTime();
    QDateTime exitTime = QDateTime::currentDateTime();
    tlog.edit();
    try {
        if (const std::optional<data::ServerStamp> stamp = data::serverStamp(db1, tlog.name())) {
            if (tlog.fieldByName(QStringLiteral("estado")).asString() != QLatin1String("SI")) {
                tlog.cancel();
                return;
            }
            exitDate = exitTime = stamp->at;
        }
        tlog.fieldByName(QStringLiteral("fe_exit")).setAsDateTime(exitDate);
        tlog.fieldByName(QStringLiteral("time_out")).setAsDateTime(exitTime);
        tlog.fieldByName(QStringLiteral("estado")).setAsString(QStringLiteral("NO"));
        tlog.post();
    } catch (...) {
        // The record stays as stored; the end of the run stamps it again.
        if (tlog.state() == data::Dataset::State::Edit)
            tlog.cancel();
        throw;
    }
}

void Supervisor::ApplyGroupMenus()
{
    qgroup->open();
    showGroupMenus(qgroup->fieldByName(QStringLiteral("grupo")).asString());
}

// The group is looked for inside the word "Admin": "Admin", "dmi" or "A"
// keep every entry; "admin" or "Administrador" do not. "Vendedor" and
// "Contador" get their entries back; any other group keeps none of them.
void Supervisor::showGroupMenus(const QString& group)
{
    const bool all = !group.isEmpty() && QStringLiteral("Admin").contains(group);
    const bool vendedor = group == QLatin1String("Vendedor");
    const bool contador = group == QLatin1String("Contador");
    menus_.Ventas1->setVisible(all || vendedor || contador);
    menus_.Facturacin1->setVisible(all || vendedor);
    menus_.Pedidos1->setVisible(all || vendedor);
    menus_.Clientes1->setVisible(all || vendedor);
    menus_.Inventarios1->setVisible(all);
    menus_.Proveedores1->setVisible(all);
    menus_.Bancos1->setVisible(all);
    menus_.Herramientas1->setVisible(all || contador);
}

// Runs as a check (its CheckSuspension may sign this client out).
void Supervisor::DetenerSistema1Click() { runCheck(&Supervisor::stopSystem); }

// The marker is a string literal in single quotes: on a server in
// ANSI_QUOTES mode a double-quoted word names a column.
void Supervisor::stopSystem()
{
    // This client stays, to resume the system: also when the statement's
    // answer is lost after the server stored the marker.
    stoppedHere_ = true;
    qx->setSql(QStringLiteral("INSERT INTO reboot (rb) VALUES ('nub');"));
    qx->execSql();
    administratorMessage(QStringLiteral("nubora se ha Detenido correctamente!."), widgets::BoxIcon::Warning);
    CheckSuspension();
}

void Supervisor::ReanudarSistema2Click()
{
    qx->setSql(data::emptyRebootStatement(db1));
    qx->execSql();
    stoppedHere_ = false;
    administratorMessage(QStringLiteral("nubora se ha iniciado correctamente!."), widgets::BoxIcon::Information);
}

} // namespace nubora
