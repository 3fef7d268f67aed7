// The new-product window ("Alta de nuevo Producto"): starts a new row in the
// product rows it is given (the inventory window's t1).
#pragma once

#include "productwindow.h"

#include <memory>

namespace Ui {
class Tnproducto;
}

namespace nubora {

class Tnproducto final : public ProductWindow {
    Q_OBJECT
public:
    Tnproducto(data::Connection& db1, data::DataSource& product, QWidget* parent = nullptr);
    ~Tnproducto() override;

    // A new window on 'product', shown at once as a child of 'area' (a
    // window of its own without one).
    static Tnproducto* open(data::Connection& db1, data::DataSource& product, QMdiArea* area);

protected:
    void FormShow() override;

private:
    std::unique_ptr<Ui::Tnproducto> ui;
};

} // namespace nubora
