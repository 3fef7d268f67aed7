// The new-customer window ("Alta de un Nuevo Cliente"): a new customer row,
// its company chosen in caja and its country in dbpais.
#pragma once

#include "catalogwindow.h"

#include <memory>

namespace Ui {
class Tncliente;
}

namespace nubora {

class Tncliente final : public NewRecordWindow {
    Q_OBJECT
public:
    explicit Tncliente(data::Connection& db1, QWidget* parent = nullptr);
    ~Tncliente() override;

    // A new window, shown at once as a child of 'area'.
    static Tncliente* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;
    void FormClose() override;

private:
    void Button1Click();
    void Button2Click();

    std::unique_ptr<Ui::Tncliente> ui;
    data::Query* q1; // the companies, for caja
    data::DataSource* DataSource2;
    data::Query* q2; // the countries, for dbpais
    data::DataSource* DataSource3;
};

} // namespace nubora
