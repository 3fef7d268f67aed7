/*
 * Takes one new clientes row from start to end, with two lookup queries beside it: q1 fills caja
 * with companies and q2 fills dbpais with countries. FormShow opens the lookups and starts the
 * row. Button1 closes the window only when saveCustomer accepts the row, while Button2 drops it
 * and closes.
 */
#include "uncliente.h"

#include "customer.h"
#include "guard.h"
#include "ui_uncliente.h"

namespace nubora {

// Members are initialized in the order the header declares them, so q1 and q2 must stay declared
// before the data sources built on them. The queries and sources have this window as their parent,
// which deletes them; the raw pointers own nothing.
Tncliente::Tncliente(data::Connection& db1, QWidget* parent)
    : NewRecordWindow(db1, QStringLiteral("clientes"), QStringLiteral("DataSource1"), parent),
      ui(std::make_unique<Ui::Tncliente>()), q1(new data::Query(db1, QStringLiteral("q1"), this)),
      DataSource2(new data::DataSource(q1, this)), q2(new data::Query(db1, QStringLiteral("q2"), this)),
      DataSource3(new data::DataSource(q2, this))
{
    ui->setupUi(this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource3->setObjectName(QStringLiteral("DataSource3"));

    declareCustomerFields(*t1);
    q1->setSql(QStringLiteral("select * from empresas"));
    using data::FieldKind;
    q1->declareField(QStringLiteral("id"), FieldKind::Integer);
    q1->declareField(QStringLiteral("cve_empresa"), FieldKind::String, 10);
    q1->declareField(QStringLiteral("nombre"), FieldKind::String, 80);
    q1->declareField(QStringLiteral("pais"), FieldKind::String, 40);
    q1->declareField(QStringLiteral("direccion"), FieldKind::String, 80);
    q1->declareField(QStringLiteral("rfc"), FieldKind::String, 40);
    q2->setSql(QStringLiteral("select nombre from paises"));

    bindEdits({{ui->DBEdit1, "nombre"},
               {ui->DBEdit3, "direccion"},
               {ui->DBEdit4, "cp"},
               {ui->DBEdit5, "edo"},
               {ui->DBEdit6, "cve_cliente"},
               {ui->DBEdit7, "rfc"}});
    ui->caja->setListSource(DataSource2);
    // The choice in caja is keyed by the company's cve_empresa, not by its id.
    ui->caja->setKeyField(QStringLiteral("cve_empresa"));
    ui->dbpais->setListSource(DataSource3);
    ui->dbpais->setKeyField(QStringLiteral("nombre"));

    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tncliente::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tncliente::Button2Click);
}

Tncliente::~Tncliente() = default;

Tncliente* Tncliente::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tncliente(db1);
    showIn(area, form);
    return form;
}

void Tncliente::FormShow()
{
    q1->open();
    startNewRow();
    q2->open();
    ui->DBEdit1->setFocus();
}

void Tncliente::Button1Click()
{
    // The two lookups are passed along because bindEdits ties neither to a field of t1. On false
    // the window stays open with the row still in t1.
    if (saveCustomer(*t1, *ui->DBEdit1, *ui->caja, *ui->dbpais))
        close();
}

void Tncliente::Button2Click()
{
    dropNewRow();
    close();
}

// An unsaved customer is dropped with t1.
void Tncliente::FormClose()
{
    t1->close();
    q1->close();
}

} // namespace nubora
