// The product edit window ("Edición de Producto"): edits the current row of
// its inventory window's product dataset (a new row when it has none).
#pragma once

#include "productwindow.h"

#include <memory>

namespace Ui {
class Teproducto;
}

namespace nubora {

class Teproducto : public ProductWindow {
    Q_OBJECT
public:
    explicit Teproducto(Tainventario& owner, QWidget* parent = nullptr);
    ~Teproducto() override;

    // A new window for 'owner', shown at once.
    static Teproducto* open(Tainventario& owner);

    std::unique_ptr<Ui::Teproducto> ui;

protected:
    void FormShow() override;
};

} // namespace nubora
