// The supplier browse window ("Consulta de Proveedores"): every supplier in
// a grid; the edit panel covers the whole window while a supplier is
// edited. Closing the window while editing drops what was typed.
#pragma once

#include "catalogwindow.h"

#include <memory>

namespace Ui {
class Tcproveedores;
}

namespace nubora {

class Tcproveedores final : public BrowseWindow {
    Q_OBJECT
public:
    explicit Tcproveedores(data::Connection& db1, QWidget* parent = nullptr);
    ~Tcproveedores() override;

    // A new window, shown at once as a child of 'area'.
    static Tcproveedores* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;

private:
    void Button1Click();
    void Button3Click();
    void Button4Click();

    std::unique_ptr<Ui::Tcproveedores> ui;
};

} // namespace nubora
