// The new-product window ("Alta de nuevo Producto"): starts a new row in its
// inventory window's product dataset.
#pragma once

#include "productwindow.h"

#include <memory>

namespace Ui {
class Tnproducto;
}

namespace nubora {

class Tnproducto : public ProductWindow {
    Q_OBJECT
public:
    explicit Tnproducto(Tainventario& owner, QWidget* parent = nullptr);
    ~Tnproducto() override;

    // A new window for 'owner', shown at once.
    static Tnproducto* open(Tainventario& owner);

    std::unique_ptr<Ui::Tnproducto> ui;

protected:
    void FormShow() override;
};

} // namespace nubora
