/*
 * Puts a supplier grid and an edit panel on top of BrowseWindow, which does the reading and
 * writing. The constructor ties the grid and the edit boxes to proveedores, and FormShow starts
 * the window with the panel hidden and the list open. Button1 begins an edit, which then ends in
 * Button3, which saves and reads the list again, or in Button4, which cancels and reads nothing.
 */
#include "ucproveedores.h"

#include "guard.h"
#include "ui_ucproveedores.h"

namespace nubora {

Tcproveedores::Tcproveedores(data::Connection& db1, QWidget* parent)
    : BrowseWindow(db1, QStringLiteral("proveedores"), QStringLiteral("DataSource2"), QStringLiteral("DataSource1"),
                   parent),
      ui(std::make_unique<Ui::Tcproveedores>())
{
    // Must come first: the ui pointers used below are set only here.
    ui->setupUi(this);
    ui->DBGrid1->setColumns({{QStringLiteral("cve_prov"), QStringLiteral("Clave"), 90},
                             {QStringLiteral("nombre"), QStringLiteral("Nombre"), 180},
                             {QStringLiteral("detalle"), QStringLiteral("Detalle de Proveedor"), 180},
                             {QStringLiteral("direccion"), QStringLiteral("Dirección"), 180}});
    ui->DBGrid1->setDataSource(listSource);
    ui->DBGrid1->setStretchColumn(QStringLiteral("nombre"));
    setEditPanel(ui->Panel3, ui->Panel1);
    bindEdits({{ui->DBEdit1, "cve_prov"},
               {ui->DBEdit2, "nombre"},
               {ui->DBEdit3, "direccion"},
               {ui->DBEdit4, "rfc"},
               {ui->DBEdit5, "detalle"}});
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tcproveedores::Button1Click);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tcproveedores::Button3Click);
    widgets::on(ui->Button4, &QPushButton::clicked, this, &Tcproveedores::Button4Click);
}

// Defined here and not in the header, where Ui::Tcproveedores is only declared: unique_ptr needs
// the complete type to delete it.
Tcproveedores::~Tcproveedores() = default;

Tcproveedores* Tcproveedores::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tcproveedores(db1);
    showIn(area, form);
    return form;
}

void Tcproveedores::FormShow()
{
    hideEditPanel();
    openList();
}

// The panel comes first; the focus stays where it was.
void Tcproveedores::Button1Click()
{
    showEditPanel();
    startEdit();
}

// The list read again stands on its first supplier.
void Tcproveedores::Button3Click()
{
    // The save goes first: should it throw, the panel stays up and the list is not read again.
    saveEdit();
    hideEditPanel();
    rereadList();
}

void Tcproveedores::Button4Click()
{
    cancelEdit();
    hideEditPanel();
}

} // namespace nubora
