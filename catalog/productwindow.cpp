/*
 * Runs the part of a product window that does not depend on how the edit starts: binding the
 * controls, filling the company and supplier lists, and saving or dropping the row. The edits work
 * directly on the caller's rows through product_, while q1 and q2 only feed the two lookup lists.
 * A derived window sets up its form, calls bind, then opens the lists and starts its insert or
 * edit. Either button ends by closing the window.
 */
#include "productwindow.h"

#include "dataedit.h"
#include "guard.h"
#include "lookuplist.h"
#include "mdichild.h"
#include "messagebox.h"

#include <QPushButton>

namespace nubora {

// Only the lists' queries are created here; the product rows stay the caller's. Each query is
// declared before its data source, so it exists when the source is built on it.
ProductWindow::ProductWindow(data::Connection& db1, data::DataSource& product, QWidget* parent)
    : Form(parent), product_(&product), q1(new data::Query(db1, QStringLiteral("q1"), this)),
      DataSource1(new data::DataSource(q1, this)), q2(new data::Query(db1, QStringLiteral("q2"), this)),
      DataSource2(new data::DataSource(q2, this))
{
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    q1->setSql(QStringLiteral("select cve_empresa, nombre from empresas"));
    q2->setSql(QStringLiteral("select * from proveedores"));
}

ProductWindow::~ProductWindow() = default;

void ProductWindow::bind(const Controls& controls)
{
    // The structure is copied because Button1Click reads the controls long after bind has
    // returned; the widgets themselves must live as long as the window.
    controls_ = controls;
    const struct {
        widgets::DataEdit* edit;
        const char* field;
    } edits[] = {{controls.DBEdit1, "cve_prod"},
                 {controls.DBEdit2, "descripcion"},
                 {controls.DBEdit3, "precio"},
                 {controls.DBEdit4, "cantidad"}};
    for (const auto& e : edits) {
        e.edit->setDataSource(product_);
        e.edit->setDataField(QString::fromLatin1(e.field));
    }
    // The lists show names but hand out keys: choosing a company by its nombre makes keyText give
    // its cve_empresa. The lists are not bound to the product row, so Button1Click has to write
    // both keys itself.
    controls.caja->setListSource(DataSource1);
    controls.caja->setKeyField(QStringLiteral("cve_empresa"));
    controls.caja->setListField(QStringLiteral("nombre"));
    controls.prove->setListSource(DataSource2);
    controls.prove->setKeyField(QStringLiteral("cve_prov"));
    controls.prove->setListField(QStringLiteral("nombre"));

    widgets::on(controls.Button1, &QPushButton::clicked, this, &ProductWindow::Button1Click);
    widgets::on(controls.Button2, &QPushButton::clicked, this, &ProductWindow::Button2Click);
}

void ProductWindow::showIn(QMdiArea* area, ProductWindow* form)
{
    // The size is fixed before the window is placed, and the flags below leave out a maximize
    // button to match.
    form->setFixedSize(form->size());
    if (!area) {
        // Without an area no subwindow holds the form, so it is told to delete itself when closed.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return;
    }
    QMdiSubWindow* window =
        widgets::openMdiChild(*area, form,
                              Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                  Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    widgets::centreInArea(*window);
}

data::Dataset& ProductWindow::product() const
{
    // The window that handed the rows out closes its product windows
    // before they go.
    Q_ASSERT(product_ && product_->dataset());
    // The QPointer turns null when the data source is destroyed. The assertion is absent from
    // builds without debug checks, so callers must keep to the lifetime rule.
    return *product_->dataset();
}

void ProductWindow::openLists()
{
    q1->open();
    q2->open();
}

// "Aceptar": the key, the company and the supplier are checked by what the
// window shows; the keys chosen are what is written.
void ProductWindow::Button1Click()
{
    const Controls& c = controls_;
    using widgets::BoxIcon;
    if (c.DBEdit1->text().isEmpty()) {
        widgets::messageBox(QStringLiteral("Debe de Tener una clave este producto"),
                            QStringLiteral("Clave del producto no Valido!"), BoxIcon::Warning);
        c.DBEdit1->setFocus();
        return;
    }
    if (c.caja->text().isEmpty()) {
        widgets::messageBox(QStringLiteral("Los Productos deben Pertenecer a Una Empresa, Verifique!"),
                            QStringLiteral("Empresa no Valida!"), BoxIcon::Warning);
        c.caja->setFocus();
        return;
    }
    if (c.prove->text().isEmpty()) {
        widgets::messageBox(QStringLiteral("Los Productos deben Pertenecer a un Proveedor, Verifique!"),
                            QStringLiteral("Proveedor no Valido!"), BoxIcon::Warning);
        c.prove->setFocus();
        return;
    }
    // Both keys are read before the row is touched, so a failure to get either one leaves the row
    // as it was.
    const QString supplier = c.prove->keyText();
    const QString company = c.caja->keyText();
    data::Dataset& t1 = product();
    t1.edit();
    t1.fieldByName(QStringLiteral("cve_empresa")).setAsString(company);
    t1.fieldByName(QStringLiteral("cve_prov")).setAsString(supplier);
    // If the post raises, the lines below are skipped: the window stays open with the typed
    // values, to be corrected or cancelled.
    t1.post();
    t1.refresh();
    close();
}

// "Cancelar": the pending new row or changes are dropped.
void ProductWindow::Button2Click()
{
    // The change is cancelled before closing because FormClose does not touch the product row.
    product().cancel();
    close();
}

// The product row is left as it is: a change still pending stays pending.
void ProductWindow::FormClose()
{
    q1->close();
    q2->close();
}

} // namespace nubora
