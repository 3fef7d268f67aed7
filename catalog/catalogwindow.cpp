/*
 * Builds the data chain of a catalog window and gives derived windows the steps that open, edit,
 * save and drop its row. Rows run from the table through t1 and tableSource into the bound edits;
 * in the browse window q1 leads and t1 follows its current row through listSource. Constructing a
 * window reads nothing: the derived window binds its controls first and opens the rows afterwards.
 */
#include "catalogwindow.h"

#include "dataedit.h"
#include "mdichild.h"

namespace nubora {

namespace {

void bindFieldEdits(data::DataSource* source, std::initializer_list<FieldEdit> edits)
{
    for (const FieldEdit& e : edits) {
        e.edit->setDataSource(source);
        e.edit->setDataField(QString::fromLatin1(e.field));
    }
}

data::DataSource* namedSource(data::Dataset* dataset, const QString& name, QObject* owner)
{
    auto* source = new data::DataSource(dataset, owner);
    source->setObjectName(name);
    return source;
}

} // namespace

// Members are initialised in the order the class declares them, t1 before tableSource, so
// namedSource is given a table that already exists.
NewRecordWindow::NewRecordWindow(data::Connection& db1, const QString& table, const QString& sourceName,
                                 QWidget* parent)
    : Form(parent), t1(new data::Table(db1, QStringLiteral("t1"), this)), tableSource(namedSource(t1, sourceName, this))
{
    t1->setTableName(table);
}

NewRecordWindow::~NewRecordWindow() = default;

void NewRecordWindow::bindEdits(std::initializer_list<FieldEdit> edits) { bindFieldEdits(tableSource, edits); }

QMdiSubWindow* NewRecordWindow::showIn(QMdiArea& area, NewRecordWindow* form)
{
    return widgets::openMdiChildCentred(area, form);
}

void NewRecordWindow::startNewRow()
{
    t1->open();
    t1->insert();
}

void NewRecordWindow::saveNewRow()
{
    t1->edit();
    t1->post();
}

void NewRecordWindow::dropNewRow() { t1->cancel(); }

BrowseWindow::BrowseWindow(data::Connection& db1, const QString& table, const QString& listSourceName,
                           const QString& tableSourceName, QWidget* parent)
    : Form(parent), q1(new data::Query(db1, QStringLiteral("q1"), this)),
      listSource(namedSource(q1, listSourceName, this)), t1(new data::Table(db1, QStringLiteral("t1"), this)),
      tableSource(namedSource(t1, tableSourceName, this))
{
    q1->setSql(QStringLiteral("select * from ") + table);
    t1->setTableName(table);
    // With the row of id 7 current in q1, t1 stands on its own row of id 7, and that is the one
    // the edits change.
    t1->setMaster(listSource, QStringLiteral("id=id"));
    t1->setFetchMissingRows(true);
}

BrowseWindow::~BrowseWindow() = default;

void BrowseWindow::bindEdits(std::initializer_list<FieldEdit> edits) { bindFieldEdits(tableSource, edits); }

void BrowseWindow::setEditPanel(QWidget* panel, QWidget* covered)
{
    panel_ = panel;
    covered_ = covered;
}

void BrowseWindow::showEditPanel()
{
    // Both pointers are null until setEditPanel has run, so a derived window calls that before its
    // first show or hide.
    covered_->hide();
    panel_->show();
}

void BrowseWindow::hideEditPanel()
{
    panel_->hide();
    covered_->show();
}

QMdiSubWindow* BrowseWindow::showIn(QMdiArea& area, BrowseWindow* form)
{
    return widgets::openMdiChildCentred(area, form);
}

void BrowseWindow::openList()
{
    q1->open();
    t1->open();
}

void BrowseWindow::startEdit() { t1->edit(); }

void BrowseWindow::saveEdit()
{
    t1->edit();
    t1->post();
}

void BrowseWindow::cancelEdit() { t1->cancel(); }

void BrowseWindow::rereadList()
{
    // Closing q1 completes a change still pending in t1, so a caller saves or cancels before
    // reading the list again.
    q1->close();
    q1->open();
}

} // namespace nubora
