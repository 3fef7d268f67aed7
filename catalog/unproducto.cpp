#include "unproducto.h"

#include "ui_unproducto.h"

namespace nubora {

Tnproducto::Tnproducto(data::Connection& db1, data::DataSource& product, QWidget* parent)
    : ProductWindow(db1, product, parent), ui(std::make_unique<Ui::Tnproducto>())
{
    ui->setupUi(this);
    bind({ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->DBEdit4, ui->caja, ui->prove, ui->Button1, ui->Button2});
}

Tnproducto::~Tnproducto() = default;

Tnproducto* Tnproducto::open(data::Connection& db1, data::DataSource& product, QMdiArea* area)
{
    auto* form = new Tnproducto(db1, product);
    showIn(area, form);
    return form;
}

// Starting the new row first completes a change pending on the product
// dataset.
void Tnproducto::FormShow()
{
    openLists();
    product().insert();
    ui->DBEdit1->setFocus();
}

} // namespace nubora
