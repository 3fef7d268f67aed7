#include "umain.h"

#include "application.h"
#include "forms.h"
#include "guard.h"
#include "uabout.h"
#include "uainventario.h"
#include "ui_umain.h"
#include "wallpaperarea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>

namespace nubora {

Tmain::Tmain(QWidget* parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::Tmain>()),
      tlog(new data::Table(db1, QStringLiteral("tlog"), this)),
      DataSource1(new data::DataSource(tlog, this)),
      qgroup(new data::Query(db1, QStringLiteral("qgroup"), this)),
      qreboot(new data::Query(db1, QStringLiteral("qreboot"), this)),
      qx(new data::Query(db1, QStringLiteral("qx"), this)), Timer1(new QTimer(this))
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
    qgroup->setSql(QStringLiteral("select * from users"));
    qgroup->setMaster(DataSource1, QStringLiteral("usuario=usuario"));

    Timer1->setInterval(10000);

    widgets::on(ui->Salir1, &QAction::triggered, this, &Tmain::Salir1Click);
    widgets::on(ui->Acercadenubora1, &QAction::triggered, this, &Tmain::Acercadenubora1Click);
    widgets::on(ui->editarInventarios1, &QAction::triggered, this, &Tmain::editarInventarios1Click);
}

Tmain::~Tmain() = default;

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
    if (login && login->exec() == QDialog::Accepted)
        return;
    close();
    widgets::requestTermination();
}

void Tmain::Salir1Click() { close(); }

void Tmain::Acercadenubora1Click() { Tabout::open(*ui->MdiArea); }

void Tmain::editarInventarios1Click() { Tainventario::open(db1, *ui->MdiArea); }

} // namespace nubora
