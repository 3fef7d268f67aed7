/*
 * Feeds one query, q1, to two readers: the grid through DataSource1, and the HTML exporter
 * directly. The constructor only wires them together; the select is set and run in FormShow, so
 * there are no rows before the window is shown. The export therefore works on the same dataset the
 * grid displays.
 */
#include "ulogs.h"

#include "guard.h"
#include "kds2html.h"
#include "mdichild.h"
#include "ui_ulogs.h"

namespace nubora {

// q1 comes first because DataSource1 is built on it; all three objects are children of the window,
// which deletes them.
Tlogs::Tlogs(data::Connection& db1, QWidget* parent)
    : Form(parent), ui(std::make_unique<Ui::Tlogs>()), q1(new data::Query(db1, QStringLiteral("q1"), this)),
      DataSource1(new data::DataSource(q1, this)), kexport(new TKDataSetToHTML(this))
{
    ui->setupUi(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    kexport->setObjectName(QStringLiteral("kexport"));

    // The first string of each entry must match a column of the select in FormShow.
    ui->DBGrid1->setColumns({{QStringLiteral("usuario"), QStringLiteral("Usuario"), 103},
                             {QStringLiteral("fe_login"), QStringLiteral("Fecha de Ingreso"), 113},
                             {QStringLiteral("time_in"), QStringLiteral("Hora de entrada"), 94},
                             {QStringLiteral("fe_exit"), QStringLiteral("Fecha de salida"), 107},
                             {QStringLiteral("time_out"), QStringLiteral("Hora de salida"), 83},
                             {QStringLiteral("ip"), QStringLiteral("IP"), 83}});
    ui->DBGrid1->setDataSource(DataSource1);

    kexport->SetDataSet(q1);
    kexport->SetHeader({QString(), QStringLiteral("Generado desde nubora - The Open Source POS System"), QString()});
    kexport->SetFooter({QString(), QStringLiteral("nubora - The Open Source POS System"), QString(), QString()});

    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tlogs::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tlogs::Button2Click);
}

// Defined here, where Ui::Tlogs is a complete type, because unique_ptr needs that to delete it.
Tlogs::~Tlogs() = default;

Tlogs* Tlogs::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tlogs(db1);
    widgets::openMdiChild(area, form)->showMaximized();
    return form;
}

void Tlogs::FormShow()
{
    q1->setSql(QStringLiteral("select usuario, fe_login, time_in, fe_exit, time_out, nhost, ip from log"));
    q1->open();
}

// "Salir".
void Tlogs::Button1Click()
{
    q1->close();
    close();
}

// "Exportar a HTML": no message on success.
void Tlogs::Button2Click() { kexport->ExportToFile(QStringLiteral("nubora-registro.html")); }

} // namespace nubora
