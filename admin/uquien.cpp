#include "uquien.h"

#include "guard.h"
#include "mdichild.h"
#include "ucomentarios.h"
#include "ui_uquien.h"

#include <QFontMetrics>
#include <QShortcut>

namespace nubora {

Tquien::Tquien(data::Connection& db1, QWidget* parent)
    : Form(parent), ui(std::make_unique<Ui::Tquien>()), q1(new data::Query(db1, QStringLiteral("q1"), this)),
      DataSource1(new data::DataSource(q1, this)), q3(new data::Query(db1, QStringLiteral("q3"), this)),
      DataSource2(new data::DataSource(q3, this)), q4(new data::Query(db1, QStringLiteral("q4"), this)),
      DataSource3(new data::DataSource(q4, this)), q2(new data::Table(db1, QStringLiteral("q2"), this)),
      DataSource4(new data::DataSource(q2, this)), tb1(new data::Table(db1, QStringLiteral("tb1"), this))
{
    ui->setupUi(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource3->setObjectName(QStringLiteral("DataSource3"));
    DataSource4->setObjectName(QStringLiteral("DataSource4"));

    q1->setSql(QStringLiteral("select usuario, nhost, fe_login, time_in, ip from log where estado = 'SI'"));
    q3->setSql(QStringLiteral("select usuario, grupo from users"));
    q4->setSql(QStringLiteral("select usuario from reboot"));
    q2->setTableName(QStringLiteral("reboot"));
    tb1->setTableName(QStringLiteral("reboot"));
    tb1->setMaster(DataSource2, QStringLiteral("usuario=usuario"));

    ui->DBGrid1->setColumns({{QStringLiteral("usuario"), QStringLiteral("Usuario"), 60},
                             {QStringLiteral("nhost"), QStringLiteral("Nombre de la Maquina"), 117},
                             {QStringLiteral("ip"), QStringLiteral("Dirección IP"), 89},
                             {QStringLiteral("fe_login"), QStringLiteral("Fecha de Ingreso"), 98},
                             {QStringLiteral("time_in"), QStringLiteral("Hora de Ingreso"), 94}});
    ui->DBGrid1->setDataSource(DataSource1);
    ui->DBGrid2->setColumns({{QStringLiteral("usuario"), QStringLiteral("usuario")}});
    ui->DBGrid2->setDataSource(DataSource2);
    ui->DBGrid3->setDataSource(DataSource3);

    // Esc anywhere in the window presses "Bloquear usuario", its cancel button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, ui->Button1, &QPushButton::click);

    // The buttons keep their designed 121 pixels; a caption wider than that
    // in the workstation's font is set a little smaller instead of cut.
    for (QPushButton* button : {ui->Button1, ui->Button2}) {
        QFont font = button->font();
        while (QFontMetrics(font).horizontalAdvance(button->text()) > button->maximumWidth() - 10 &&
               font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        button->setFont(font);
    }

    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tquien::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tquien::Button2Click);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tquien::Button3Click);
}

// Reason dialogs still open go first: they write to q2 and q4.
Tquien::~Tquien()
{
    for (const QPointer<Tcomentarios>& dialog : reasons_)
        delete dialog.data();
}

Tquien* Tquien::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tquien(db1);
    widgets::openMdiChild(area, form)->showMaximized();
    return form;
}

void Tquien::FormShow()
{
    q1->open();
    q3->open();
    q4->open();
}

// A reason dialog of this window closes with it and writes nothing.
void Tquien::FormClose()
{
    for (const QPointer<Tcomentarios>& dialog : reasons_)
        if (dialog)
            dialog->close();
}

// "Actualizar Lista": the connected users only.
void Tquien::Button3Click()
{
    q1->close();
    q1->open();
}

// "Bloquear usuario": a reason dialog for the user selected, one per press;
// the system's administrators are never blocked. A block names a user, and
// a client signs out when its login record's name (as typed at the sign-in,
// in any letter case) is the one blocked: so the user selected is an
// administrator also when any user of that name, as users holds it now, is
// one, whatever the list read when the window opened.
void Tquien::Button1Click()
{
    const QString user = q3->fieldByName(QStringLiteral("usuario")).asString();
    if (q3->fieldByName(QStringLiteral("grupo")).asString() == QLatin1String("Admin") ||
        data::namesAnAdministrator(q3->connection(), user)) {
        refuseBlockingAnAdministrator();
        return;
    }
    std::erase_if(reasons_, [](const QPointer<Tcomentarios>& dialog) { return dialog.isNull(); });
    reasons_.emplace_back(Tcomentarios::open(user, *DataSource4, *DataSource3));
}

// "Desbloquear Usuario": the first reboot row of the user selected, as
// reboot holds them now, goes, whatever its id; a user without one is told
// so by the error box. tb1 is read again at each press, so that a block
// written since (by this window's dialogs too) is lifted here.
void Tquien::Button2Click()
{
    tb1->close();
    tb1->open();
    tb1->deleteRecord();
    q4->close();
    q4->open();
}

} // namespace nubora
