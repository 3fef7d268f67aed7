/*
 * Takes one new bancos row from start to end over NewRecordWindow. FormShow starts the row, then
 * Button1 saves it or Button2 drops it, and both close the window; FormClose closes t1 whichever
 * way the window goes.
 */
#include "unbanco.h"

#include "bankaccount.h"
#include "guard.h"
#include "ui_unbanco.h"

namespace nubora {

Tnbanco::Tnbanco(data::Connection& db1, QWidget* parent)
    : NewRecordWindow(db1, QStringLiteral("bancos"), QStringLiteral("DataSource1"), parent),
      ui(std::make_unique<Ui::Tnbanco>())
{
    ui->setupUi(this);
    // t1 gets its fields before the edit boxes are bound to them by name.
    declareBankAccountFields(*t1);
    bindEdits({{ui->DBEdit1, "nombre"},
               {ui->DBEdit2, "cuenta"},
               {ui->DBEdit3, "cve_banco"},
               {ui->DBEdit4, "saldo_inicial"},
               {ui->DBEdit5, "saldo_final"}});
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tnbanco::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tnbanco::Button2Click);
}

Tnbanco::~Tnbanco() = default;

Tnbanco* Tnbanco::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tnbanco(db1);
    showIn(area, form);
    return form;
}

void Tnbanco::FormShow()
{
    startNewRow();
    ui->DBEdit1->setFocus();
}

void Tnbanco::Button1Click()
{
    // Should the save throw, close is not reached and the window stays open for another try.
    saveNewRow();
    close();
}

void Tnbanco::Button2Click()
{
    dropNewRow();
    close();
}

// An unsaved account is dropped with t1.
void Tnbanco::FormClose() { t1->close(); }

} // namespace nubora
