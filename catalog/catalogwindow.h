// The two kinds of catalog window, each over one table (clientes,
// proveedores, bancos): a new-record window, which adds one row, and a
// browse-and-edit window, which lists every row and edits the one selected.
// Each window's handlers call these steps in its own order, with its own
// checks and focus; the steps themselves are written once, here.
//
// New-record window: t1 on the table, no master; data edits bound to it.
//   show: open t1, insert. "Aceptar": edit (nothing while the new row is
//   pending), post. "Cancelar": cancel. Closing otherwise drops the row
//   (closing or destroying t1 drops its pending change).
//
// Browse-and-edit window: q1 selects every row of the table for the grid;
// t1, the same table, is a detail of q1 by id, so it holds the row selected.
// An edit panel over part of the window holds the data edits on t1.
//   show: open q1, then t1. Edit: edit on t1 (an empty list starts an
//   insert). "Aceptar": edit, post, read q1 again. "Cancelar": cancel.
//   The data layer completes t1's pending change when q1 moves or closes:
//   posted when anything was typed, dropped otherwise. t1 reads a row it
//   lacks (added by another workstation since it opened) when q1 comes to
//   it, so such a row is edited, never inserted again; an edit starts from
//   the row as stored.
#pragma once

#include "datalayer.h"
#include "form.h"

#include <initializer_list>

class QMdiArea;
class QMdiSubWindow;

namespace nubora {

namespace widgets {
class DataEdit;
} // namespace widgets

// A data edit and the field of t1 it shows.
struct FieldEdit {
    widgets::DataEdit* edit;
    const char* field;
};

class NewRecordWindow : public widgets::Form {
    Q_OBJECT
protected:
    // t1 on 'table' of db1, shown through the data source 'sourceName'.
    NewRecordWindow(data::Connection& db1, const QString& table, const QString& sourceName, QWidget* parent);
    ~NewRecordWindow() override;

    void bindEdits(std::initializer_list<FieldEdit> edits);

    // Shows the window at once as a child of 'area', sizable, centred.
    static QMdiSubWindow* showIn(QMdiArea& area, NewRecordWindow* form);

    void startNewRow(); // open t1; insert
    void saveNewRow();  // edit on t1; post
    void dropNewRow();  // cancel on t1

    data::Table* const t1;
    data::DataSource* const tableSource;
};

class BrowseWindow : public widgets::Form {
    Q_OBJECT
protected:
    // q1 "select * from <table>" through 'listSourceName'; t1 on 'table',
    // detail of q1 by id, through 'tableSourceName'.
    BrowseWindow(data::Connection& db1, const QString& table, const QString& listSourceName,
                 const QString& tableSourceName, QWidget* parent);
    ~BrowseWindow() override;

    void bindEdits(std::initializer_list<FieldEdit> edits);

    // The edit panel lies over 'covered' when shown: the covered part is
    // out of sight and out of reach (no focus, no clicks) meanwhile.
    void setEditPanel(QWidget* panel, QWidget* covered);
    void showEditPanel();
    void hideEditPanel();

    // Shows the window at once as a child of 'area', sizable, centred.
    static QMdiSubWindow* showIn(QMdiArea& area, BrowseWindow* form);

    void openList();   // open q1; open t1
    void startEdit();  // edit on t1
    void saveEdit();   // edit on t1; post
    void cancelEdit(); // cancel on t1
    void rereadList(); // close q1; open q1

    data::Query* const q1;
    data::DataSource* const listSource;
    data::Table* const t1;
    data::DataSource* const tableSource;

private:
    QWidget* panel_ = nullptr;
    QWidget* covered_ = nullptr;
};

} // namespace nubora
