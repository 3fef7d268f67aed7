#include "ueproducto.h"

#include "ui_ueproducto.h"

namespace nubora {

Teproducto::Teproducto(Tainventario& owner, QWidget* parent)
    : ProductWindow(owner, parent), ui(std::make_unique<Ui::Teproducto>())
{
    ui->setupUi(this);
    bind({ui->DBEdit1, ui->DBEdit2, ui->DBEdit3, ui->DBEdit4, ui->caja, ui->prove, ui->Button1, ui->Button2});
}

Teproducto::~Teproducto() = default;

Teproducto* Teproducto::open(Tainventario& owner)
{
    auto* form = new Teproducto(owner);
    openBeside(owner, form);
    return form;
}

// A change already pending stays as it is: this window joins it.
void Teproducto::FormShow()
{
    q1->open();
    q2->open();
    product().edit();
    ui->DBEdit1->setFocus();
}

} // namespace nubora
