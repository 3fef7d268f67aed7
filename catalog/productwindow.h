// What the new-product and product edit windows share. Neither holds a
// product of its own: their four edits are bound to the product dataset t1
// of the inventory window that opened them (through its DataSource2), and
// "Aceptar" writes the company and supplier chosen in two lookup lists,
// saves that row, refreshes t1 and closes the window. The windows differ in
// how they start (a new row or an edit of the current one) and in their
// tab order.
//
// A product window lives inside its inventory window's lifetime: the
// inventory window closes it when it closes itself.
#pragma once

#include "datalayer.h"

#include <QPointer>
#include <QWidget>

class QMdiSubWindow;
class QPushButton;

namespace nubora {

namespace widgets {
class DataEdit;
class LookupList;
} // namespace widgets

class Tainventario;

class ProductWindow : public QWidget {
    Q_OBJECT
public:
    ~ProductWindow() override;

    Tainventario* inventory() const;

    data::Query* q1;               // the companies, for caja
    data::DataSource* DataSource1;
    data::Query* q2;               // the suppliers, for prove
    data::DataSource* DataSource2;

protected:
    // The controls of the window's form, once its Ui is set up.
    struct Controls {
        widgets::DataEdit* DBEdit1;   // cve_prod
        widgets::DataEdit* DBEdit2;   // descripcion
        widgets::DataEdit* DBEdit3;   // precio
        widgets::DataEdit* DBEdit4;   // cantidad
        widgets::LookupList* caja;    // cve_empresa, from q1
        widgets::LookupList* prove;   // cve_prov, from q2
        QPushButton* Button1;         // "Aceptar"
        QPushButton* Button2;         // "Cancelar"
    };

    ProductWindow(Tainventario& owner, QWidget* parent);
    void bind(const Controls& controls);
    // Shows a new product window as a child of the inventory window's area.
    static void openBeside(Tainventario& owner, ProductWindow* form);

    // The inventory window's product dataset.
    data::Table& product() const;
    const Controls& controls() const { return controls_; }

    virtual void FormShow() = 0;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Button1Click();
    void Button2Click();
    void FormClose();

    QPointer<Tainventario> owner_;
    Controls controls_{};
    bool shown_ = false;
};

} // namespace nubora
