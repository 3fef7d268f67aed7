/*
 * Lists the customers, shows the selected one in full and edits it in a panel laid over those
 * details. Moving in q1 drives the rest: the labels read its row, q2 finds that customer's company
 * and t1 takes the same id for editing. q3 and q4 stand apart from the selection and supply the
 * company and country choices. Button1 starts an edit and hides itself; saving or cancelling hides
 * the panel and brings the button back.
 */
#include "ucclientes.h"

#include "customer.h"
#include "dataedit.h"
#include "datatext.h"
#include "guard.h"
#include "mdichild.h"
#include "ui_ucclientes.h"

#include <QMouseEvent>

namespace nubora {

Tcclientes::Tcclientes(data::Connection& db1, QWidget* parent)
    : BrowseWindow(db1, QStringLiteral("clientes"), QStringLiteral("DataSource1"), QStringLiteral("DataSource3"),
                   parent),
      ui(std::make_unique<Ui::Tcclientes>()), q2(new data::Query(db1, QStringLiteral("q2"), this)),
      DataSource2(new data::DataSource(q2, this)), q3(new data::Query(db1, QStringLiteral("q3"), this)),
      DataSource4(new data::DataSource(q3, this)), q4(new data::Query(db1, QStringLiteral("q4"), this)),
      DataSource5(new data::DataSource(q4, this))
{
    ui->setupUi(this);
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource4->setObjectName(QStringLiteral("DataSource4"));
    DataSource5->setObjectName(QStringLiteral("DataSource5"));

    q2->setSql(QStringLiteral("select * from empresas"));
    // q2 follows the customer selected: a row whose cve_empresa is "A1" makes it hold the company
    // with that key. q3 has no master, so it offers every company to choose from.
    q2->setMaster(listSource, QStringLiteral("cve_empresa=cve_empresa"));
    q3->setSql(QStringLiteral("select * from empresas"));
    q4->setSql(QStringLiteral("select nombre  from paises"));

    ui->ComboBox1->addItems(
        {QStringLiteral("nombre"), QStringLiteral("cve_cliente"), QStringLiteral("direccion"), QStringLiteral("cp")});
    // An index of -1 leaves the box with no entry selected; adding items to an empty combo box
    // would otherwise select the first.
    ui->ComboBox1->setCurrentIndex(-1);

    ui->DBGrid1->setColumns({{QStringLiteral("nombre"), QStringLiteral("Nombre"), 320}});
    ui->DBGrid1->setDataSource(listSource);
    ui->DBGrid1->setStretchColumn(QStringLiteral("nombre"));

    // The selected customer, display only.
    const struct {
        widgets::DataText* text;
        data::DataSource* source;
        const char* field;
    } shown[] = {{ui->DBText1, listSource, "nombre"},    {ui->DBText2, listSource, "cve_cliente"},
                 {ui->DBText3, listSource, "pais"},      {ui->DBText4, listSource, "cp"},
                 {ui->DBText5, listSource, "edo"},       {ui->DBText6, listSource, "rfc"},
                 {ui->DBText7, listSource, "direccion"}, {ui->DBText8, DataSource2, "nombre"}};
    // The labels read the list's row and the edits below read t1, so a saved change reaches the
    // labels only once the list is read again.
    for (const auto& s : shown) {
        s.text->setDataSource(s.source);
        s.text->setDataField(QString::fromLatin1(s.field));
    }

    // The edit panel, in the colour of highlighted text, over those.
    QPalette palette = ui->Panel3->palette();
    // The changed palette is a copy, so only the panel, and children that inherit from it, take
    // the new background.
    palette.setColor(QPalette::Window, palette.color(QPalette::HighlightedText));
    ui->Panel3->setPalette(palette);
    setEditPanel(ui->Panel3, ui->Panel4);
    bindEdits({{ui->DBEdit9, "nombre"},
               {ui->DBEdit10, "pais"},
               {ui->DBEdit11, "direccion"},
               {ui->DBEdit12, "cp"},
               {ui->DBEdit13, "edo"},
               {ui->DBEdit14, "cve_cliente"},
               {ui->DBEdit15, "rfc"}});
    // This edit shows the company of the customer selected in the list, through q2. A new choice
    // made in caja is separate from it and is what saveCustomer stores.
    ui->DBEdit16->setDataSource(DataSource2);
    ui->DBEdit16->setDataField(QStringLiteral("nombre"));
    ui->caja->setListSource(DataSource4);
    ui->caja->setKeyField(QStringLiteral("cve_empresa"));
    ui->dbpais->setListSource(DataSource5);
    // The country's name is its own key here, so the text written to the customer's pais is the
    // name chosen.
    ui->dbpais->setKeyField(QStringLiteral("nombre"));

    // QLineEdit has no clicked signal, so a click is caught as a mouse release in eventFilter.
    ui->Edit1->installEventFilter(this);
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tcclientes::Button1Click);
    widgets::on(ui->acepta, &QPushButton::clicked, this, &Tcclientes::aceptaClick);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tcclientes::Button3Click);
    widgets::on(ui->Button2, &QPushButton::clicked, this, &Tcclientes::Button2Click);
}

Tcclientes::~Tcclientes() = default;

Tcclientes* Tcclientes::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tcclientes(db1);
    // showIn returns the subwindow that wraps the form, and that is what has to be maximized.
    showIn(area, form)->showMaximized();
    return form;
}

bool Tcclientes::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        widgets::guard([this] { Edit1Click(); });
    // The event is passed on even after a click was handled, so the edit still does its own mouse
    // handling.
    return BrowseWindow::eventFilter(watched, event);
}

// The list stands on its last customer.
void Tcclientes::FormShow()
{
    hideEditPanel();
    q1->open();
    q2->open();
    t1->open();
    q3->open();
    q4->open();
    // Moving to the last row comes after the opens, so q2 and t1, already open, follow q1 to that
    // customer.
    q1->last();
}

void Tcclientes::Edit1Click() { ui->Edit1->setText(QString()); }

void Tcclientes::Button1Click()
{
    // The edit starts before anything on screen changes: if it raises, the list view and Button1
    // stay as they were.
    startEdit();
    showEditPanel();
    ui->DBEdit9->setFocus();
    ui->Button1->hide();
}

// The list read again stands on its last customer, which need not be the
// one just saved.
void Tcclientes::aceptaClick()
{
    // On false nothing was written and the panel stays open, with the focus on the control to fill
    // in. An exception from the save leaves the panel open too.
    if (!saveCustomer(*t1, *ui->DBEdit9, *ui->caja, *ui->dbpais))
        return;
    hideEditPanel();
    // The post is done by now, so closing q1 for the new read finds no change of t1 to complete.
    rereadList();
    q1->last();
    ui->Button1->show();
}

void Tcclientes::Button3Click()
{
    // Cancelling comes before any move of q1, which would post what was typed.
    cancelEdit();
    hideEditPanel();
    ui->Button1->show();
}

void Tcclientes::Button2Click() { close(); }

// Closing q1 first completes an edit still pending: saved, without the
// checks, when anything was typed; dropped otherwise.
void Tcclientes::FormClose()
{
    q1->close();
    q2->close();
}

} // namespace nubora
