// The inventory window ("Ajustes de Inventario"): search products by part of
// their description, see the owning company and the supplier of the one
// selected, and open the new-product and product edit windows, which are
// given this window's product rows t1 to edit in place.
//
// The chain: the search result q3 selects the product row t1 with the same
// id; t1 selects its company (q1) and its supplier (q2). Before the first
// search q3 is closed, so t1 holds every product. t1 is read once, when the
// window opens: a product found that another workstation added since is
// read from the server when it is selected, and an edit of the product
// starts from its stored values (the data layer's edit).
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QPointer>

#include <memory>
#include <vector>

class QMdiArea;

namespace Ui {
class Tainventario;
}

namespace nubora {

class Tainventario final : public widgets::Form {
    Q_OBJECT
public:
    explicit Tainventario(data::Connection& db1, QWidget* parent = nullptr);
    ~Tainventario() override;

    // A new inventory window, a child of 'area', centred in it.
    static Tainventario* open(data::Connection& db1, QMdiArea& area);

    // The statement the product search runs, and the parameter it gives it
    // for a text: "%" and "_" match as wildcards, every other character as
    // itself.
    static QString searchStatement();
    static QString searchPattern(const QString& text);

protected:
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SearchProducts();
    void Edit1Click();
    void Edit1Change();
    void Button1Click();
    void Button3Click();
    void adopt(QWidget* productWindow);
    void closeProductWindows();

    std::unique_ptr<Ui::Tainventario> ui;
    data::Query* q3; // the search result
    data::DataSource* DataSource4;
    data::Table* t1; // productos, the row of the selected result
    data::DataSource* DataSource2;
    data::Query* q1; // the product's company
    data::DataSource* DataSource1;
    data::Query* q2; // the product's supplier
    data::DataSource* DataSource3;
    std::vector<QPointer<QWidget>> products_;
};

} // namespace nubora
