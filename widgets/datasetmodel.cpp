#include "datasetmodel.h"

#include "dataset.h"
#include "datasource.h"
#include "field.h"

#include <algorithm>

namespace nubora::widgets {

DatasetModel::DatasetModel(QObject* parent)
    : QAbstractTableModel(parent),
      subscription_(this, {
                              .rowsReplaced = [this] { reset(); },
                              .stateChanged = [this] { currentValuesChanged(); },
                              .fieldChanged = [this](const data::Field* f) { fieldChanged(f); },
                              .sourceDestroyed = [this] { reset(); },
                          })
{
}

void DatasetModel::setDataSource(data::DataSource* source)
{
    if (subscription_.setSource(source))
        reset();
}

data::Dataset* DatasetModel::dataset() const { return subscription_.openDataset(); }

void DatasetModel::setColumns(std::vector<GridColumn> columns)
{
    requested_ = std::move(columns);
    reset();
}

void DatasetModel::reset()
{
    std::vector<Column> columns;
    const data::Dataset* d = dataset();
    if (!requested_.empty()) {
        for (const GridColumn& c : requested_)
            columns.push_back(
                {d ? d->findField(c.field) : nullptr, c.field, c.title, c.width, c.alignment, c.titleAlignment});
    } else if (d) {
        for (const data::Field* f : d->fields())
            if (f->visible())
                columns.push_back({f, f->name(), QString(), 0, {}, {}});
    }
    const int rows = d ? d->recordCount() : 0;
    const auto sameLayout = [&] {
        if (columns.empty() || columns.size() != columns_.size())
            return false;
        for (size_t c = 0; c < columns.size(); ++c) {
            const Column& a = columns[c];
            const Column& b = columns_[c];
            // The field may be another (or none, the dataset closed): its
            // values and alignment are read per cell.
            if (a.name != b.name || a.title != b.title || a.width != b.width || a.alignment != b.alignment ||
                a.titleAlignment != b.titleAlignment)
                return false;
        }
        return true;
    };
    if (!sameLayout()) {
        beginResetModel();
        columns_ = std::move(columns);
        rows_ = rows;
        endResetModel();
        return;
    }
    // The same columns (a search run again, a detail following its master):
    // only the rows are replaced, so that the view keeps its columns and
    // their widths. The rows both sets have show new values in place; only
    // the rows beyond them are removed or inserted, so that a detail of one
    // row following its master costs the view no layout at all. (The grid
    // never edits, so no editor is left over a row that changed.)
    columns_ = std::move(columns);
    const int before = rows_;
    if (rows < before) {
        beginRemoveRows(QModelIndex(), rows, before - 1);
        rows_ = rows;
        endRemoveRows();
    } else if (rows > before) {
        beginInsertRows(QModelIndex(), before, rows - 1);
        rows_ = rows;
        endInsertRows();
    }
    if (const int kept = std::min(before, rows); kept > 0)
        emit dataChanged(index(0, 0), index(kept - 1, int(columns_.size()) - 1));
    bool labels = false;
    for (const Column& c : columns_)
        labels = labels || c.title.isEmpty();
    if (labels)
        emit headerDataChanged(Qt::Horizontal, 0, int(columns_.size()) - 1);
    emit rowsReplaced();
}

void DatasetModel::currentValuesChanged()
{
    // Entering, leaving or cancelling an edit changes what the row shows.
    const data::Dataset* d = dataset();
    const int row = d ? d->currentIndex() : -1;
    if (row >= 0 && row < rows_ && !columns_.empty())
        emit dataChanged(index(row, 0), index(row, int(columns_.size()) - 1), {Qt::DisplayRole});
}

void DatasetModel::fieldChanged(const data::Field* field)
{
    const data::Dataset* d = dataset();
    const int row = d ? d->currentIndex() : -1;
    if (row < 0 || row >= rows_)
        return;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].field == field)
            emit dataChanged(index(row, int(c)), index(row, int(c)), {Qt::DisplayRole});
}

const data::Field* DatasetModel::fieldAt(int column) const
{
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)].field : nullptr;
}

QString DatasetModel::fieldNameAt(int column) const
{
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)].name : QString();
}

int DatasetModel::widthAt(int column) const
{
    return column >= 0 && column < int(columns_.size()) ? columns_[size_t(column)].width : 0;
}

int DatasetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DatasetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(columns_.size()); }

Qt::Alignment DatasetModel::alignment(const data::Field* field, Qt::Alignment given)
{
    if (given)
        return given | (given & Qt::AlignVertical_Mask ? Qt::Alignment() : Qt::AlignVCenter);
    return (field && field->isNumeric() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Column& column = columns_[size_t(index.column())];
    const data::Field* field = column.field;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(alignment(field, column.alignment));
    if (role != Qt::DisplayRole)
        return {};
    const data::Dataset* d = dataset();
    if (!d || !field)
        return QString();
    // Numbers as the workstation writes them, money as money: the field says.
    return field->displayTextOf(d->cellAt(index.row(), *field));
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= int(columns_.size()))
        return QAbstractTableModel::headerData(section, orientation, role);
    const Column& c = columns_[size_t(section)];
    switch (role) {
    case Qt::DisplayRole:
        if (!c.title.isEmpty())
            return c.title;
        return c.field ? c.field->displayLabel() : c.name;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignment(c.field, c.titleAlignment));
    default:
        return {};
    }
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

} // namespace nubora::widgets
