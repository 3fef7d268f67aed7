// The product edit window ("Edición de Producto"): edits the current row of
// the product rows it is given (the inventory window's t1; a new row when
// they have none).
#pragma once

#include "productwindow.h"

#include <memory>

namespace Ui {
class Teproducto;
}

namespace nubora {

class Teproducto final : public ProductWindow {
    Q_OBJECT
public:
    Teproducto(data::Connection& db1, data::DataSource& product, QWidget* parent = nullptr);
    ~Teproducto() override;

    // A new window on 'product', shown at once as a child of 'area' (a
    // window of its own without one).
    static Teproducto* open(data::Connection& db1, data::DataSource& product, QMdiArea* area);

protected:
    void FormShow() override;

private:
    std::unique_ptr<Ui::Teproducto> ui;
};

} // namespace nubora
