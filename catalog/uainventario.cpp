#include "uainventario.h"

#include "guard.h"
#include "mdichild.h"
#include "ueproducto.h"
#include "ui_uainventario.h"
#include "unproducto.h"

#include <QMouseEvent>

namespace nubora {

Tainventario::Tainventario(data::Connection& db1, QWidget* parent)
    : Form(parent), ui(std::make_unique<Ui::Tainventario>()), q3(new data::Query(db1, QStringLiteral("q3"), this)),
      DataSource4(new data::DataSource(q3, this)), t1(new data::Table(db1, QStringLiteral("t1"), this)),
      DataSource2(new data::DataSource(t1, this)), q1(new data::Query(db1, QStringLiteral("q1"), this)),
      DataSource1(new data::DataSource(q1, this)), q2(new data::Query(db1, QStringLiteral("q2"), this)),
      DataSource3(new data::DataSource(q2, this))
{
    ui->setupUi(this);
    DataSource1->setObjectName(QStringLiteral("DataSource1"));
    DataSource2->setObjectName(QStringLiteral("DataSource2"));
    DataSource3->setObjectName(QStringLiteral("DataSource3"));
    DataSource4->setObjectName(QStringLiteral("DataSource4"));

    // The product row: declared fields, so that a save checks what a
    // product needs and the windows find each field by name.
    t1->setTableName(QStringLiteral("productos"));
    // The search's rows are product rows too: declared alike, so that the
    // result grid shows the price as money, as the product windows do.
    for (data::Dataset* products : {static_cast<data::Dataset*>(t1), static_cast<data::Dataset*>(q3)}) {
        using data::FieldKind;
        products->declareField(QStringLiteral("id"), FieldKind::Integer);
        products->declareField(QStringLiteral("cve_prod"), FieldKind::String, 20, true);
        products->declareField(QStringLiteral("descripcion"), FieldKind::String, 60, true);
        products->declareField(QStringLiteral("precio"), FieldKind::Float, 0, true).setCurrency(true);
        products->declareField(QStringLiteral("cantidad"), FieldKind::Float, 0, true);
        products->declareField(QStringLiteral("cve_empresa"), FieldKind::String, 10, true);
        products->declareField(QStringLiteral("cve_prov"), FieldKind::String, 10);
    }
    t1->setMaster(DataSource4, QStringLiteral("id=id"));
    // t1 is read when the window opens; a product the search finds that was
    // added since is read then, so that it is edited and not added again.
    t1->setFetchMissingRows(true);

    q1->setSql(QStringLiteral("select * from empresas"));
    q1->setMaster(DataSource2, QStringLiteral("cve_empresa=cve_empresa"));
    q2->setSql(QStringLiteral("select cve_prov, nombre from proveedores"));
    q2->setMaster(DataSource2, QStringLiteral("cve_prov=cve_prov"));

    const Qt::Alignment centred = Qt::AlignCenter;
    ui->DBGrid1->setColumns({{QStringLiteral("descripcion"), QStringLiteral("descripcion"), 300, {}, centred},
                             {QStringLiteral("cantidad"), QStringLiteral("cantidad"), 80, centred, centred},
                             {QStringLiteral("precio"), QStringLiteral("precio"), 80, centred, centred}});
    ui->DBGrid1->setDataSource(DataSource4);
    ui->DBGrid3->setColumns({{QStringLiteral("nombre"), QStringLiteral("Proveedor"), 220}});
    ui->DBGrid3->setDataSource(DataSource3);
    ui->DBGrid2->setColumns({{QStringLiteral("nombre"), QStringLiteral("Propietario"), 140},
                             {QStringLiteral("pais"), QStringLiteral("Pais"), 80}});
    ui->DBGrid2->setDataSource(DataSource1);
    // The descriptions and the names take the room a larger window gives.
    ui->DBGrid1->setStretchColumn(QStringLiteral("descripcion"));
    ui->DBGrid3->setStretchColumn(QStringLiteral("nombre"));
    ui->DBGrid2->setStretchColumn(QStringLiteral("nombre"));

    ui->Edit1->installEventFilter(this);
    widgets::on(ui->Edit1, &QLineEdit::textChanged, this, &Tainventario::Edit1Change);
    widgets::on(ui->Button1, &QPushButton::clicked, this, &Tainventario::Button1Click);
    widgets::on(ui->Button3, &QPushButton::clicked, this, &Tainventario::Button3Click);
}

Tainventario::~Tainventario()
{
    // Product windows still open go first: they edit t1.
    for (const QPointer<QWidget>& form : products_)
        if (form) {
            QWidget* window = form->parentWidget();
            delete (qobject_cast<QMdiSubWindow*>(window) ? window : form.data());
        }
}

Tainventario* Tainventario::open(data::Connection& db1, QMdiArea& area)
{
    auto* form = new Tainventario(db1);
    widgets::openMdiChildCentred(area, form);
    return form;
}

bool Tainventario::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->Edit1 && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        widgets::guard([this] { Edit1Click(); });
    return Form::eventFilter(watched, event);
}

// q3 stays closed until the first search: t1 then holds every product.
void Tainventario::FormShow()
{
    t1->open();
    q1->open();
    q2->open();
}

void Tainventario::Edit1Click() { ui->Edit1->setText(QString()); }

void Tainventario::Edit1Change() { SearchProducts(); }

void Tainventario::SearchProducts() { q3->reopen(searchStatement(), {searchPattern(ui->Edit1->text())}); }

// The text goes to the server as a parameter, never as statement text. "%"
// and "_" stay the user's wildcards. "!" is the pattern's escape character
// (doubled when typed), so that a backslash, the server's usual escape, is
// matched as itself whatever the server's SQL mode.
QString Tainventario::searchStatement()
{
    return QStringLiteral("select * from productos where descripcion like ? escape '!'");
}

QString Tainventario::searchPattern(const QString& text)
{
    QString pattern = text;
    pattern.replace(QLatin1Char('!'), QLatin1String("!!"));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

// The product windows are given t1's rows to edit, and close with this window.
void Tainventario::Button1Click()
{
    adopt(Tnproducto::open(t1->connection(), *DataSource2, widgets::mdiAreaOf(*this)));
}

void Tainventario::Button3Click()
{
    adopt(Teproducto::open(t1->connection(), *DataSource2, widgets::mdiAreaOf(*this)));
}

void Tainventario::adopt(QWidget* productWindow)
{
    std::erase_if(products_, [](const QPointer<QWidget>& form) { return form.isNull(); });
    products_.emplace_back(productWindow);
}

void Tainventario::closeProductWindows()
{
    for (const QPointer<QWidget>& form : products_)
        if (form)
            form->close();
}

// A change still pending in t1 is dropped with it.
void Tainventario::FormClose()
{
    closeProductWindows();
    q1->close();
    t1->close();
}

} // namespace nubora
