#include "unproducto.h"

#include "ui_unproducto.h"

namespace nubora {

Tnproducto::Tnproducto(Tainventario& owner, QWidget* parent)
    : ProductWindow(owner, parent), ui(std::make_unique<Ui::Tnproducto>())
{
    ui->setupUi(this);
    bind({ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->DBEdit4, ui->caja, ui->prove, ui->Button1, ui->Button2});
}

Tnproducto::~Tnproducto() = default;

Tnproducto* Tnproducto::open(Tainventario& owner)
{
    auto* form = new Tnproducto(owner);
    openBeside(owner, form);
    return form;
}

// Starting the new row first completes a change pending on the product
// dataset.
void Tnproducto::FormShow()
{
    q1->open();
    q2->open();
    product().insert();
    ui->DBEdit1->setFocus();
}

} // namespace nubora
