// What the new-product and product edit windows share. Neither holds a
// product of its own: they are given the product rows they edit (the
// inventory window's t1, through its data source) and bind their four edits
// to them. "Aceptar" writes the company and supplier chosen in two lookup
// lists, saves that row, refreshes it and closes the window. The windows
// differ in how they start (a new row or an edit of the current one) and in
// their tab order.
//
// A product window lives inside the lifetime of the rows it edits: the
// window that hands them out closes its product windows when it closes.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <QPointer>

class QMdiArea;
class QPushButton;

namespace nubora {

namespace widgets {
class DataEdit;
class LookupList;
} // namespace widgets

class ProductWindow : public widgets::Form {
    Q_OBJECT
public:
    ~ProductWindow() override;

protected:
    // The controls of the window's form, once its Ui is set up.
    struct Controls {
        widgets::DataEdit* DBEdit1; // cve_prod
        widgets::DataEdit* DBEdit2; // descripcion
        widgets::DataEdit* DBEdit3; // precio
        widgets::DataEdit* DBEdit4; // cantidad
        widgets::LookupList* caja;  // cve_empresa, from q1
        widgets::LookupList* prove; // cve_prov, from q2
        QPushButton* Button1;       // "Aceptar"
        QPushButton* Button2;       // "Cancelar"
    };

    // 'product' shows the product rows to edit, on 'db1'.
    ProductWindow(data::Connection& db1, data::DataSource& product, QWidget* parent);
    void bind(const Controls& controls);
    // Shows a new product window as a child of 'area' (a window of its own
    // without one).
    static void showIn(QMdiArea* area, ProductWindow* form);

    // The product rows the window edits.
    data::Dataset& product() const;
    // Opens the company and supplier lists.
    void openLists();

    void FormClose() override;

private:
    void Button1Click();
    void Button2Click();

    QPointer<data::DataSource> product_;
    data::Query* q1; // the companies, for caja
    data::DataSource* DataSource1;
    data::Query* q2; // the suppliers, for prove
    data::DataSource* DataSource2;
    Controls controls_{};
};

} // namespace nubora
