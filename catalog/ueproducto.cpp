/*
 * Edits a product row in the dataset its caller shares with it, so the window holds no product
 * rows of its own. The constructor hands the widgets, both buttons included, to ProductWindow;
 * FormShow opens the lists, then puts the shared dataset into edit.
 */
#include "ueproducto.h"

#include "ui_ueproducto.h"

namespace nubora {

Teproducto::Teproducto(data::Connection& db1, data::DataSource& product, QWidget* parent)
    : ProductWindow(db1, product, parent), ui(std::make_unique<Ui::Teproducto>())
{
    ui->setupUi(this);
    bind({ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->DBEdit4, ui->caja, ui->prove, ui->Button1, ui->Button2});
}

Teproducto::~Teproducto() = default;

Teproducto* Teproducto::open(data::Connection& db1, data::DataSource& product, QMdiArea* area)
{
    auto* form = new Teproducto(db1, product);
    showIn(area, form);
    return form;
}

// A change already pending stays as it is: this window joins it.
void Teproducto::FormShow()
{
    openLists();
    product().edit();
    ui->DBEdit1->setFocus();
}

} // namespace nubora
