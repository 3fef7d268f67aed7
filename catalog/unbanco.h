// The new bank account window ("Agregar Nueva cuenta Bancaria"): a new
// account row, posted as typed.
#pragma once

#include "catalogwindow.h"

#include <memory>

namespace Ui {
class Tnbanco;
}

namespace nubora {

class Tnbanco final : public NewRecordWindow {
    Q_OBJECT
public:
    explicit Tnbanco(data::Connection& db1, QWidget* parent = nullptr);
    ~Tnbanco() override;

    // A new window, shown at once as a child of 'area'.
    static Tnbanco* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tnbanco> ui;
};

} // namespace nubora
