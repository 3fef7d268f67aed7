#include "umain.h"

#include "application.h"
#include "forms.h"
#include "guard.h"
#include "uabout.h"
#include "uainventario.h"
#include "ucbanco.h"
#include "ucclientes.h"
#include "ucproveedores.h"
#include "unbanco.h"
#include "uncliente.h"
#include "unproveedor.h"
#include "uquien.h"
#include "uusuarios.h"
#include "ui_umain.h"
#include "ulogs.h"
#include "wallpaperarea.h"

#include <QGuiApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace nubora {

Tmain::Tmain(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tmain>()),
      tlog(new data::Table(db1, QStringLiteral("tlog"), this)),
      DataSource1(new data::DataSource(tlog, this)),
      qgroup(new data::Query(db1, QStringLiteral("qgroup"), this)),
      qreboot(new data::Query(db1, QStringLiteral("qreboot"), this)),
      qx(new data::Query(db1, QStringLiteral("qx"), this)), Timer1(new QTimer(this)),
      deferredActivation_(new QTimer(this))
{
    ui->setupUi(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    Timer1->setObjectName(QStringLiteral("Timer1"));
    setWindowIcon(QIcon(QStringLiteral(":/nubora/nubora.png")));
    ui->StatusBar1->setFixedHeight(19);

    // Restored size 672 x 449, centred on the desktop; shown maximized.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), QSize(672, 449));
        frame.moveCenter(screen->availableGeometry().center());
        setGeometry(frame);
    }

    tlog->setTableName(QStringLiteral("log"));
    // The run uses only its own login record: the rows of earlier sign-ins,
    // years of them, are never read (the table opens with its columns only).
    tlog->setKeepReadRows(false);
    qgroup->setSql(QStringLiteral("select * from users"));
    qgroup->setMaster(DataSource1, QStringLiteral("usuario=usuario"));

    // Disabled until the first activation after sign-in.
    Timer1->setInterval(10000);
    connect(Timer1, &QTimer::timeout, this, &Tmain::Timer1Timer);
    deferredActivation_->setSingleShot(true);
    connect(deferredActivation_, &QTimer::timeout, this, &Tmain::activated);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, &Tmain::focusWindowChanged);

    widgets::on(ui->Salir1, &QAction::triggered, this, &Tmain::Salir1Click);
    widgets::on(ui->Acercadenubora1, &QAction::triggered, this, &Tmain::Acercadenubora1Click);
    widgets::on(ui->Saldosporcliente1, &QAction::triggered, this, &Tmain::Saldosporcliente1Click);
    widgets::on(ui->Cobranza1, &QAction::triggered, this, &Tmain::Cobranza1Click);
    widgets::on(ui->editarInventarios1, &QAction::triggered, this, &Tmain::editarInventarios1Click);
    widgets::on(ui->AltasoCOnsultas1, &QAction::triggered, this, &Tmain::AltasoCOnsultas1Click);
    widgets::on(ui->ConsultarProveedores1, &QAction::triggered, this, &Tmain::ConsultarProveedores1Click);
    widgets::on(ui->CargosoABonos1, &QAction::triggered, this, &Tmain::CargosoABonos1Click);
    widgets::on(ui->Consultarsaldos1, &QAction::triggered, this, &Tmain::Consultarsaldos1Click);
    widgets::on(ui->Quienestaconectado1, &QAction::triggered, this, &Tmain::Quienestaconectado1Click);
    widgets::on(ui->registrodeusuarios1, &QAction::triggered, this, &Tmain::registrodeusuarios1Click);
    widgets::on(ui->Adminusuarios1, &QAction::triggered, this, &Tmain::Adminusuarios1Click);
    connect(ui->DetenerSistema1, &QAction::triggered, this, [this] { runCheck(&Tmain::DetenerSistema1Click); });
    widgets::on(ui->ReanudarSistema2, &QAction::triggered, this, &Tmain::ReanudarSistema2Click);
}

Tmain::~Tmain() { widgets::guard([this] { FormDestroy(); }); }

QMdiArea* Tmain::mdiArea() const { return ui->MdiArea; }

void Tmain::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (firstShow_(*event))
        widgets::guard([this] { FormShow(); });
}

// The first show runs the sign-in chain: the login dialog shows the server
// selection window, which first shows the splash. Only a sign-in lets the
// main window appear; anything else ends the run.
void Tmain::FormShow()
{
    if (login && login->exec() == QDialog::Accepted) {
        // The window may have become active while the login dialog was
        // ending, before there was a session to supervise.
        if (isActiveWindow())
            deferredActivation_->start(0);
        return;
    }
    close();
    widgets::requestTermination();
}

// Closing the main window ends the run. The working windows close first,
// each as its own close does (a browse window saves the edit typed in it).
// One that cannot finish its close (its save failed, the box says why)
// stays open, and then so does the main window: the user closes that window
// or cancels its edit, and closes again. A close by the supervision (the
// system stopped, the user suspended) ends the run all the same.
void Tmain::closeEvent(QCloseEvent* event)
{
    if (!closeWorkingWindows() && !checking_) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    ending_ = true;
    Timer1->stop();
    deferredActivation_->stop();
    widgets::requestTermination();
}

// True when every working window closed. While they close (and a box one
// of them raises is on screen) no check of the supervision starts: a close
// that the check would make meanwhile ends the run later, not halfway
// through this one.
bool Tmain::closeWorkingWindows()
{
    QMdiArea* area = ui->MdiArea;
    if (checking_) {
        area->closeAllSubWindows();
    } else {
        checking_ = true;
        area->closeAllSubWindows();
        checking_ = false;
        if (activationPending_)
            deferActivation();
    }
    // A window that closed has left the area's list.
    const QList<QMdiSubWindow*> left = area->subWindowList();
    return std::none_of(left.begin(), left.end(), [](const QMdiSubWindow* w) { return !w->isHidden(); });
}

void Tmain::Salir1Click() { close(); }

void Tmain::Acercadenubora1Click() { Tabout::open(*ui->MdiArea); }

void Tmain::Saldosporcliente1Click() { Tncliente::open(db1, *ui->MdiArea); }

void Tmain::Cobranza1Click() { Tcclientes::open(db1, *ui->MdiArea); }

void Tmain::editarInventarios1Click() { Tainventario::open(db1, *ui->MdiArea); }

void Tmain::AltasoCOnsultas1Click() { Tnproveedor::open(db1, *ui->MdiArea); }

void Tmain::ConsultarProveedores1Click() { Tcproveedores::open(db1, *ui->MdiArea); }

void Tmain::CargosoABonos1Click() { Tnbanco::open(db1, *ui->MdiArea); }

void Tmain::Consultarsaldos1Click() { Tcbanco::open(db1, *ui->MdiArea); }

void Tmain::Quienestaconectado1Click() { Tquien::open(db1, *ui->MdiArea); }

void Tmain::registrodeusuarios1Click() { Tlogs::open(db1, *ui->MdiArea); }

void Tmain::Adminusuarios1Click() { Tusuarios::open(db1, *ui->MdiArea); }

} // namespace nubora
