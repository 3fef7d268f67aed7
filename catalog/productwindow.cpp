#include "productwindow.h"

#include "dataedit.h"
#include "guard.h"
#include "lookuplist.h"
#include "mdichild.h"
#include "messagebox.h"
#include "uainventario.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QShowEvent>

namespace nubora {

ProductWindow::ProductWindow(Tainventario& owner, QWidget* parent)
    : QWidget(parent), q1(new data::Query(owner.connection(), QStringLiteral("q1"), this)),
      DataSource1(new data::DataSource(q1, this)),
      q2(new data::Query(owner.connection(), QStringLiteral("q2"), this)),
      DataSource2(new data::DataSource(q2, this)), owner_(&owner)
{
    q1->setSql(QStringLiteral("select cve_empresa, nombre from empresas"));
    q2->setSql(QStringLiteral("select * from proveedores"));
}

ProductWindow::~ProductWindow() = default;

Tainventario* ProductWindow::inventory() const { return owner_; }

void ProductWindow::bind(const Controls& controls)
{
    controls_ = controls;
    const struct {
        widgets::DataEdit* edit;
        const char* field;
    } edits[] = {{controls.DBEdit1, "cve_prod"},
                 {controls.DBEdit2, "descripcion"},
                 {controls.DBEdit3, "precio"},
                 {controls.DBEdit4, "cantidad"}};
    for (const auto& e : edits) {
        e.edit->setDataSource(owner_->DataSource2);
        e.edit->setDataField(QString::fromLatin1(e.field));
    }
    controls.caja->setListSource(DataSource1);
    controls.caja->setKeyField(QStringLiteral("cve_empresa"));
    controls.caja->setListField(QStringLiteral("nombre"));
    controls.prove->setListSource(DataSource2);
    controls.prove->setKeyField(QStringLiteral("cve_prov"));
    controls.prove->setListField(QStringLiteral("nombre"));

    widgets::on(controls.Button1, &QPushButton::clicked, this, &ProductWindow::Button1Click);
    widgets::on(controls.Button2, &QPushButton::clicked, this, &ProductWindow::Button2Click);
}

void ProductWindow::openBeside(Tainventario& owner, ProductWindow* form)
{
    form->setFixedSize(form->size());
    QMdiArea* area = widgets::mdiAreaOf(owner);
    if (!area) {
        // An inventory window outside the main window: its product windows
        // stand on their own too.
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        return;
    }
    QMdiSubWindow* window = widgets::openMdiChild(
        *area, form,
        Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
            Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    widgets::centreInArea(*window);
}

data::Table& ProductWindow::product() const
{
    // The inventory window closes its product windows before it goes.
    Q_ASSERT(owner_);
    return *owner_->t1;
}

void ProductWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (shown_ || event->spontaneous())
        return;
    shown_ = true;
    widgets::guard([this] { FormShow(); });
}

void ProductWindow::closeEvent(QCloseEvent* event)
{
    widgets::guard([this] { FormClose(); });
    QWidget::closeEvent(event);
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
    const QString supplier = c.prove->keyText();
    const QString company = c.caja->keyText();
    data::Table& t1 = product();
    t1.edit();
    t1.fieldByName(QStringLiteral("cve_empresa")).setAsString(company);
    t1.fieldByName(QStringLiteral("cve_prov")).setAsString(supplier);
    t1.post();
    t1.refresh();
    close();
}

// "Cancelar": the pending new row or changes are dropped.
void ProductWindow::Button2Click()
{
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
