// The bank account browse window ("Consulta de Bancos"): every account in a
// grid, the balances in the workstation's money format; the edit panel
// covers the grid while an account is edited. Closing the window while
// editing saves what was typed.
#pragma once

#include "catalogwindow.h"

#include <memory>

namespace Ui {
class Tcbanco;
}

namespace nubora {

class Tcbanco final : public BrowseWindow {
    Q_OBJECT
public:
    explicit Tcbanco(data::Connection& db1, QWidget* parent = nullptr);
    ~Tcbanco() override;

    // A new window, shown at once as a child of 'area'.
    static Tcbanco* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void Button1Click();
    void Button2Click();
    void Button3Click();

    std::unique_ptr<Ui::Tcbanco> ui;
};

} // namespace nubora
