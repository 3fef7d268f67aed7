/*
 * Takes one new proveedores row from start to end over NewRecordWindow: FormShow starts it,
 * Button1 saves it, Button2 drops it, and both buttons close the window. Unlike the bank account
 * window, this one has no FormClose of its own, so Button2 closes t1 itself.
 */
#include "unproveedor.h"

#include "guard.h"
#include "ui_unproveedor.h"

namespace nubora {

Tnproveedor::Tnproveedor(data::Connection& db1, QWidget* parent)
    : NewRecordWindow(db1, QStringLiteral("proveedores"), QStringLiteral("DataSource1"), parent),
      ui(std::make_unique<Ui::Tnproveedor>())
{
    ui->setupUi(this);
    bindEdits({{ui->DBEdit1, "cve_prov"},
               {ui->DBEdit2, "nombre"},
               {ui->DBEdit3, "direccion"},
               {ui->DBEdit4, "rfc"},
               {ui->DBEdit5, "detalle"}});
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tnproveedor::Button1Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tnproveedor::Button2Click);
}

Tnproveedor::~Tnproveedor() = default;

Tnproveedor* Tnproveedor::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tnproveedor(db1);
    showIn(area, form);
    return form;
}

void Tnproveedor::FormShow()
{
    startNewRow();
    ui->DBEdit1->setFocus();
}

void Tnproveedor::Button1Click()
{
    // An exception from the save skips the close, so the window stays open.
    saveNewRow();
    close();
}

// Closing the window any other way drops the row with t1.
void Tnproveedor::Button2Click()
{
    // The row is dropped while t1 is still open, and only then is t1 closed.
    dropNewRow();
    t1->close();
    close();
}

} // namespace nubora
