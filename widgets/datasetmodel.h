// The rows a DataSource shows, as a table model for DataGrid.
//
// Columns are every visible field of the dataset, or the list a window
// gives (field name, title, width in pixels). They are looked up by name
// when the rows are replaced (open, close, refresh, post, delete), never per
// cell; a listed field the dataset lacks stays as an empty column. Cells are
// read on demand from the dataset, so a reset costs nothing per row. When
// the columns stay the same only the rows are replaced (the rows both sets
// have changed in place, the others removed or inserted, then
// rowsReplaced), never the columns a view has laid out. While
// a row is edited its pending values show. Numbers are right-aligned and the
// rest left-aligned unless the window aligns the column; a
// float field marked as currency shows in the workstation's currency
// format. The model never edits.
#pragma once

#include "dataset.h"
#include "sourcesubscription.h"

#include <QAbstractTableModel>
#include <QString>

#include <vector>

namespace nubora::widgets {

struct GridColumn {
    QString field;
    QString title; // empty: the field's display label
    int width = 0; // pixels; 0: the grid's default
    // Empty: numbers to the right, other values and titles to the left.
    Qt::Alignment alignment = {};
    Qt::Alignment titleAlignment = {};
};

class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(QObject* parent = nullptr);

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const { return subscription_.source(); }
    // The source's dataset while it is open; nullptr otherwise.
    data::Dataset* dataset() const;

    // An empty list shows every visible field.
    void setColumns(std::vector<GridColumn> columns);
    const std::vector<GridColumn>& columns() const { return requested_; }

    // The field of a column, nullptr for a listed field the dataset lacks.
    const data::Field* fieldAt(int column) const;
    QString fieldNameAt(int column) const;
    int widthAt(int column) const; // the window's width, 0 when none

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    // The rows were replaced under the same columns (after their signals).
    void rowsReplaced();

private:
    struct Column {
        const data::Field* field = nullptr;
        QString name;
        QString title;
        int width = 0;
        Qt::Alignment alignment;
        Qt::Alignment titleAlignment;
    };

    void reset();
    void currentValuesChanged(); // the current row shows other values
    void fieldChanged(const data::Field* field);
    static Qt::Alignment alignment(const data::Field* field, Qt::Alignment given);

    SourceSubscription subscription_;
    std::vector<GridColumn> requested_;
    std::vector<Column> columns_;
    int rows_ = 0;
};

} // namespace nubora::widgets
