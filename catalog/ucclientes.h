// The customer browse window ("Consulta de Clientes"): every customer in a
// grid, the selected one's data above it, and an edit panel over that data.
// The company and country lookups hold their own choice from one edit to
// the next; "Aceptar" writes that choice into the customer being edited.
// The search box and the field chooser search nothing: a click in the box
// empties it.
#pragma once

#include "catalogwindow.h"

#include <memory>

namespace Ui {
class Tcclientes;
}

namespace nubora {

class Tcclientes final : public BrowseWindow {
    Q_OBJECT
public:
    explicit Tcclientes(data::Connection& db1, QWidget* parent = nullptr);
    ~Tcclientes() override;

    // A new window, shown at once, maximized, as a child of 'area'.
    static Tcclientes* open(data::Connection& db1, QMdiArea& area);

protected:
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Edit1Click();
    void Button1Click();
    void aceptaClick();
    void Button3Click();
    void Button2Click();

    std::unique_ptr<Ui::Tcclientes> ui;
    data::Query* q2; // the selected customer's company
    data::DataSource* DataSource2;
    data::Query* q3; // the companies, for caja
    data::DataSource* DataSource4;
    data::Query* q4; // the countries, for dbpais
    data::DataSource* DataSource5;
};

} // namespace nubora
