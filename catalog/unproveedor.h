// The new-supplier window ("Alta de Proveedores"): a new supplier row,
// posted as typed.
#pragma once

#include "catalogwindow.h"

#include <memory>

namespace Ui {
class Tnproveedor;
}

namespace nubora {

class Tnproveedor final : public NewRecordWindow {
    Q_OBJECT
public:
    explicit Tnproveedor(data::Connection& db1, QWidget* parent = nullptr);
    ~Tnproveedor() override;

    // A new window, shown at once as a child of 'area'.
    static Tnproveedor* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tnproveedor> ui;
};

} // namespace nubora
