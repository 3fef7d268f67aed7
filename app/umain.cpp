#include "umain.h"

#include "application.h"
#include "forms.h"
#include "guard.h"
#include "supervisor.h"
#include "uabout.h"
#include "uainventario.h"
#include "ucbanco.h"
#include "ucclientes.h"
#include "ucproveedores.h"
#include "ui_umain.h"
#include "ulogin.h"
#include "ulogs.h"
#include "unbanco.h"
#include "uncliente.h"
#include "unproveedor.h"
#include "uquien.h"
#include "uusuarios.h"
#include "wallpaperarea.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QScreen>
#include <QShowEvent>

namespace nubora {

Tmain::Tmain(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tmain>()), tlog(new data::Table(db1, QStringLiteral("tlog"), this)),
      DataSource1(new data::DataSource(tlog, this))
{
    ui->setupUi(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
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

    // The supervisor shows or hides these menus by the user's group.
    const Supervisor::GroupMenus groupMenus{ui->Ventas1->menuAction(),      ui->Facturacin1->menuAction(),
                                            ui->Pedidos1->menuAction(),     ui->Clientes1->menuAction(),
                                            ui->Inventarios1->menuAction(), ui->Proveedores1->menuAction(),
                                            ui->Bancos1->menuAction(),      ui->Herramientas1->menuAction()};
    supervisor_ = new Supervisor(db1, *tlog, *DataSource1, *this, *ui->MdiArea, groupMenus, this);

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
    // Stopping runs as a check of the supervision, which guards it itself.
    connect(ui->DetenerSistema1, &QAction::triggered, supervisor_, &Supervisor::DetenerSistema1Click);
    widgets::on(ui->ReanudarSistema2, &QAction::triggered, supervisor_, &Supervisor::ReanudarSistema2Click);
    db1.setMovedHandler([this] { sessionMoved(); });
}

Tmain::~Tmain()
{
    db1.setMovedHandler({});
    widgets::guard([this] { FormDestroy(); });
}

void Tmain::loginRecordOpened()
{
    signedIn_ = true;
    supervisor_->loginRecordOpened();
}

// The caption of a sign-in, with the host the session is on now.
void Tmain::sessionMoved()
{
    if (signedIn_)
        setWindowTitle(Tlogin::captionFor(tlog->fieldByName(QStringLiteral("usuario")).asString(), db1.sessionHost()));
}

bool Tmain::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

// Whether this activation starts the supervision's check is the
// supervisor's to tell (the focus coming back from a box starts none).
void Tmain::FormActivate() { supervisor_->windowActivated(); }

// The run ends: the supervisor stamps the login record.
void Tmain::FormDestroy() { supervisor_->runEnded(); }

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
        supervisor_->activateAfterSignIn();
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
    if (!supervisor_->windowMayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
    if (!event->isAccepted())
        return;
    supervisor_->windowClosed();
    widgets::requestTermination();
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
