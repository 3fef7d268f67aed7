// The main window's supervision of its session. Every workstation meets the
// others only through two tables:
// - reboot: a row with rb "nub" stops the system (every client that finds it
//   first among the rows at an activation ends); a row with id "3" and a
//   user's name suspends that user (the user's client signs itself out at
//   its next check, within one period of Timer1);
// - log: the login record of this run, written by sign-in, is stamped with
//   the exit date and time and estado "NO" when the run ends.
// The user's group, read once at the first activation, decides the menus
// the user sees; menu visibility is the client's only access control.
//
// Checks (the activation's and the timer's) never nest: while a check runs
// or a box it raised is on screen, no other check starts. An activation
// that only returns the focus from one of nubora's message boxes is not a
// new activation, so closing a box starts no check. After a check failed
// (the server unreachable, say), activations wait one timer period and
// then run once, so the user sees at most one error box per period; the
// timer's ticks report a lasting failure again each period. A window that
// has closed runs no further check.
#include "umain.h"

#include "guard.h"
#include "ui_umain.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <QWindow>

namespace nubora {

namespace {

const QString kAdministratorCaption = QStringLiteral("Mensaje de Administrador de nubora");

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

void Tmain::loginRecordOpened()
{
    loginRecord_ = true;
    // Until the group is known the entries it may hide stay hidden: a first
    // activation that fails shows nothing the user may not use.
    showGroupMenus(QString());
}

bool Tmain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate) {
        const bool fromBox = focusOnBox_;
        focusOnBox_ = false;
        if (!fromBox)
            activated();
    }
    return QMainWindow::event(event);
}

// Some platforms pass the focus from a closing box to no window first,
// then to the main window: only another window of the program (or this
// one's activation) forgets the box.
void Tmain::focusWindowChanged(QWindow* window)
{
    if (window && window != windowHandle())
        focusOnBox_ = isMessageBox(window);
}

void Tmain::activated()
{
    if (!loginRecord_ || ending_)
        return;
    if (checking_ || !quietUntil_.hasExpired()) {
        activationPending_ = true;
        deferActivation();
        return;
    }
    activationPending_ = false;
    runCheck(&Tmain::FormActivate);
}

void Tmain::deferActivation()
{
    // A running check defers its own pending activation when it ends.
    if (checking_ || ending_)
        return;
    deferredActivation_->start(int(std::max<qint64>(0, quietUntil_.remainingTime())));
}

void Tmain::runCheck(void (Tmain::*check)())
{
    checking_ = true;
    const bool ok = widgets::guard([&] { (this->*check)(); });
    checking_ = false;
    quietUntil_ = ok ? QDeadlineTimer() : QDeadlineTimer(Timer1->interval());
    if (activationPending_)
        deferActivation();
}

void Tmain::Timer1Timer()
{
    if (!loginRecord_ || ending_ || checking_)
        return;
    runCheck(&Tmain::CheckSuspension);
}

// The stop check, the suspension check, the timer and the menus, in this
// order. A closing window still runs the steps after the stop message.
void Tmain::FormActivate()
{
    qreboot->setSql(QStringLiteral("select rb from reboot"));
    qreboot->open();
    // Only the first row returned is the stop check.
    if (qreboot->fieldByName(QStringLiteral("rb")).asString() == QLatin1String("nub")) {
        Timer1->stop();
        administratorMessage(QStringLiteral("El Administrador de nubora esta actualizando el sistema , nubora "
                                            "se cerrara ahora por.\rMantenimiento y Respaldo del Sistema. "
                                            "por favor cierre esta ventana."),
                             widgets::BoxIcon::Information);
        close();
    }
    CheckSuspension();
    // Enabling a running timer keeps its period; a closed window has no
    // more periods to run.
    if (!ending_ && !Timer1->isActive())
        Timer1->start();
    ApplyGroupMenus();
}

// The user is suspended by the first reboot row of the user's exact name
// when that row's id is "3", unless the group is "admin".
void Tmain::CheckSuspension()
{
    qreboot->setSql(QStringLiteral("select * from reboot"));
    qreboot->open();
    const QString user = tlog->fieldByName(QStringLiteral("usuario")).asString();
    qgroup->open();
    const QString group = qgroup->fieldByName(QStringLiteral("grupo")).asString();
    qreboot->locate(QStringLiteral("usuario"), user);   // not found: the first row stays current
    const QString id = qreboot->fieldByName(QStringLiteral("id")).asString();
    const QString rowUser = qreboot->fieldByName(QStringLiteral("usuario")).asString();
    const QString reason = qreboot->fieldByName(QStringLiteral("comentario")).asString();
    if (group == QLatin1String("admin") || rowUser != user || id != QLatin1String("3"))
        return;
    Timer1->stop();
    CloseSessionRecord();
    administratorMessage(QStringLiteral("El Administrador de nubora a cancelado su conexión, nubora se cerrara "
                                        "ahora.\rEste usuario esta Suspendido del Sistema.\r\r") +
                             reason,
                         widgets::BoxIcon::Information);
    close();
}

void Tmain::CloseSessionRecord() { stampLoginRecord(); }

// The run ends: its login record gets the exit stamp, a second time after a
// suspension. A run that wrote no login record changes no row.
void Tmain::FormDestroy()
{
    if (!loginRecord_)
        return;
    tlog->open();
    stampLoginRecord();
    tlog->close();
}

void Tmain::stampLoginRecord()
{
    const QDateTime exitDate = QDateTime::currentDateTime();
    const QDateTime exitTime = QDateTime::currentDateTime();
    tlog->edit();
    try {
        tlog->fieldByName(QStringLiteral("fe_exit")).setAsDateTime(exitDate);
        tlog->fieldByName(QStringLiteral("time_out")).setAsDateTime(exitTime);
        tlog->fieldByName(QStringLiteral("estado")).setAsString(QStringLiteral("NO"));
        tlog->post();
    } catch (...) {
        // The record stays as stored; the end of the run stamps it again.
        if (tlog->state() == data::Dataset::State::Edit)
            tlog->cancel();
        throw;
    }
}

void Tmain::ApplyGroupMenus()
{
    qgroup->open();
    showGroupMenus(qgroup->fieldByName(QStringLiteral("grupo")).asString());
}

// The group is looked for inside the word "Admin": "Admin", "dmi" or "A"
// keep every entry; "admin" or "Administrador" do not. "Vendedor" and
// "Contador" get their entries back; any other group keeps none of them.
void Tmain::showGroupMenus(const QString& group)
{
    const bool all = !group.isEmpty() && QStringLiteral("Admin").contains(group);
    const bool vendedor = group == QLatin1String("Vendedor");
    const bool contador = group == QLatin1String("Contador");
    ui->Ventas1->menuAction()->setVisible(all || vendedor || contador);
    ui->Facturacin1->menuAction()->setVisible(all || vendedor);
    ui->Pedidos1->menuAction()->setVisible(all || vendedor);
    ui->Clientes1->menuAction()->setVisible(all || vendedor);
    ui->Inventarios1->menuAction()->setVisible(all);
    ui->Proveedores1->menuAction()->setVisible(all);
    ui->Bancos1->menuAction()->setVisible(all);
    ui->Herramientas1->menuAction()->setVisible(all || contador);
}

// Runs as a check (its CheckSuspension may sign this client out). The
// marker is a string literal in single quotes: on a server in ANSI_QUOTES
// mode a double-quoted word names a column.
void Tmain::DetenerSistema1Click()
{
    qx->setSql(QStringLiteral("INSERT INTO reboot (rb) VALUES ('nub');"));
    qx->execSql();
    administratorMessage(QStringLiteral("nubora se ha Detenido correctamente!."), widgets::BoxIcon::Warning);
    CheckSuspension();
}

void Tmain::ReanudarSistema2Click()
{
    qx->setSql(QStringLiteral("TRUNCATE TABLE reboot;"));
    qx->execSql();
    administratorMessage(QStringLiteral("nubora se ha iniciado correctamente!."), widgets::BoxIcon::Information);
}

} // namespace nubora
