#include "ucbanco.h"

#include "bankaccount.h"
#include "guard.h"
#include "ui_ucbanco.h"

namespace nubora {

Tcbanco::Tcbanco(data::Connection& db1, QWidget* parent)
    : BrowseWindow(db1, QStringLiteral("bancos"), QStringLiteral("DataSource1"), QStringLiteral("DataSource2"), parent),
      ui(std::make_unique<Ui::Tcbanco>())
{
    ui->setupUi(this);
    declareBankListFields(*q1);
    declareBankAccountFields(*t1);
    ui->DBGrid1->setColumns({{QStringLiteral("nombre"), QStringLiteral("Nombre"), 180},
                             {QStringLiteral("cve_banco"), QStringLiteral("Clave"), 80},
                             {QStringLiteral("cuenta"), QStringLiteral("No. de Cuenta"), 180},
                             {QStringLiteral("saldo_inicial"), QStringLiteral("Saldo Inicial"), 110},
                             {QStringLiteral("saldo_final"), QStringLiteral("Saldo Final"), 110}});
    ui->DBGrid1->setDataSource(listSource);
    ui->DBGrid1->setStretchColumn(QStringLiteral("nombre"));
    setEditPanel(ui->Panel2, ui->DBGrid1);
    bindEdits({{ui->DBEdit1, "nombre"},
               {ui->DBEdit2, "cuenta"},
               {ui->DBEdit3, "cve_banco"},
               {ui->DBEdit4, "saldo_inicial"},
               {ui->DBEdit5, "saldo_final"}});
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tcbanco::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tcbanco::Button2Click);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tcbanco::Button3Click);
}

Tcbanco::~Tcbanco() = default;

Tcbanco* Tcbanco::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tcbanco(db1);
    showIn(area, form);
    return form;
}

// The panel is hidden once the rows are there.
void Tcbanco::FormShow()
{
    openList();
    hideEditPanel();
}

// Pressed again while editing, it only brings the focus back to the name.
void Tcbanco::Button1Click()
{
    showEditPanel();
    ui->DBEdit1->setFocus();
    startEdit();
}

// The list read again stands on its first account.
void Tcbanco::Button2Click()
{
    saveEdit();
    rereadList();
    hideEditPanel();
}

void Tcbanco::Button3Click()
{
    cancelEdit();
    hideEditPanel();
}

// Closing q1 first completes an edit still pending: saved when anything
// was typed, dropped otherwise.
void Tcbanco::FormClose()
{
    q1->close();
    t1->close();
}

} // namespace nubora
