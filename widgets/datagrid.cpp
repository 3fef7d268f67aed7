#include "datagrid.h"

#include "dataset.h"
#include "datasource.h"
#include "guard.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPalette>
#include <QSignalBlocker>

namespace nubora::widgets {

// The grid's selection: whatever the view asks, the selected row is the
// dataset's current row. A request for another row first moves the dataset.
class DataGrid::RowSelection : public QItemSelectionModel {
public:
    RowSelection(DatasetModel* model, DataGrid* grid) : QItemSelectionModel(model, grid), model_(model), grid_(grid) {}

    // Selects 'index' (invalid: nothing) on the dataset's behalf. The view
    // is not told row by row: a dataset walked through every row (an
    // export) would have it work out and mark what to repaint for each
    // one. The grid repaints its rows once, at the next paint.
    void follow(const QModelIndex& index)
    {
        following_ = true;
        {
            const QSignalBlocker quiet(this);
            if (index.isValid()) {
                QItemSelectionModel::setCurrentIndex(index, ClearAndSelect | Rows);
            } else {
                clearCurrentIndex();
                clearSelection();
            }
        }
        following_ = false;
    }

    void setCurrentIndex(const QModelIndex& index, SelectionFlags command) override
    {
        if (following_) {
            QItemSelectionModel::setCurrentIndex(index, command);
            return;
        }
        if (!index.isValid())
            return; // the dataset's row stays current
        const int row = index.row();
        const int column = index.column();
        if (row != datasetRow()) {
            data::Dataset* d = model_->dataset();
            const bool moved = d && guard([&] { d->moveTo(row); });
            // Completing a change may have replaced the rows and the index with them.
            if (!moved || datasetRow() != row) {
                grid_->followDataset();
                return;
            }
        }
        QItemSelectionModel::setCurrentIndex(model_->index(row, column), command);
    }

    using QItemSelectionModel::select;
    void select(const QItemSelection& selection, SelectionFlags command) override
    {
        if (following_) {
            QItemSelectionModel::select(selection, command);
            return;
        }
        if (command == NoUpdate)
            return;
        const int row = datasetRow();
        if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0) {
            QItemSelectionModel::select(QItemSelection(), Clear);
            return;
        }
        const QModelIndex cell = model_->index(row, 0);
        QItemSelectionModel::select(QItemSelection(cell, cell), ClearAndSelect | Rows);
    }

private:
    int datasetRow() const
    {
        const data::Dataset* d = model_->dataset();
        return d ? d->currentIndex() : -1;
    }

    DatasetModel* model_;
    DataGrid* grid_;
    bool following_ = false;
};

DataGrid::DataGrid(QWidget* parent)
    : QTableView(parent), model_(new DatasetModel(this)),
      follow_(this, {.currentRowChanged = [this] { followDataset(); }})
{
    setModel(model_);
    QItemSelectionModel* initial = selectionModel();
    selection_ = new RowSelection(model_, this);
    setSelectionModel(selection_);
    delete initial;

    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setEditTriggers(NoEditTriggers);
    setTabKeyNavigation(false);
    verticalHeader()->hide();
    // Rows of one height: nothing is measured per row.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->installEventFilter(this);
    keepSelectionReadable();

    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::saveWidths);
    connect(model_, &QAbstractItemModel::modelReset, this, [this] {
        restoreWidths();
        followDataset();
    });
    // Rows replaced under the same columns: the dataset's row is selected again.
    connect(model_, &DatasetModel::rowsReplaced, this, &DataGrid::followDataset);
    connect(model_, &QAbstractItemModel::headerDataChanged, this, [this] { fitTitles(true); });
}

void DataGrid::setDataSource(data::DataSource* source)
{
    follow_.setSource(source);
    model_->setDataSource(source);
}

data::DataSource* DataGrid::dataSource() const { return model_->dataSource(); }

void DataGrid::setColumns(std::vector<GridColumn> columns)
{
    windowWidths_ = true;
    model_->setColumns(std::move(columns));
}

void DataGrid::setStretchColumn(const QString& field)
{
    stretchField_ = field;
    applyStretch();
}

void DataGrid::applyStretch()
{
    QHeaderView* header = horizontalHeader();
    for (int c = 0; c < model_->columnCount(); ++c)
        header->setSectionResizeMode(c, !stretchField_.isEmpty() && model_->fieldNameAt(c) == stretchField_
                                            ? QHeaderView::Stretch
                                            : QHeaderView::Interactive);
}

void DataGrid::followDataset()
{
    const data::Dataset* d = model_->dataset();
    const int row = d ? d->currentIndex() : -1;
    const bool none = row < 0 || row >= model_->rowCount() || model_->columnCount() == 0;
    const bool wasSelected = selection_->hasSelection();
    if (none) {
        selection_->follow(QModelIndex());
    } else {
        const QModelIndex current = currentIndex();
        const int column = current.isValid() && current.column() < model_->columnCount() ? current.column() : 0;
        selection_->follow(model_->index(row, column));
    }
    viewport()->update();
    // The header shows its titles bold while a row is selected. It hears
    // nothing of the selection following the dataset, so it is repainted
    // here when a selected row comes or goes (a detail emptied by its
    // master's new row, and filled again when that row is cancelled).
    if (selection_->hasSelection() != wasSelected)
        horizontalHeader()->viewport()->update();
    if (none)
        return;
    // The scroll waits for the event loop, which runs it before the next
    // paint: a dataset walked row by row (an export) or moved several times
    // by one command (a search, then its details) scrolls once, and lays
    // the rows out once, not at every move.
    if (!scrollPending_) {
        scrollPending_ = true;
        QMetaObject::invokeMethod(this, &DataGrid::scrollToCurrent, Qt::QueuedConnection);
    }
}

void DataGrid::scrollToCurrent()
{
    scrollPending_ = false;
    const QModelIndex cell = currentIndex();
    if (cell.isValid())
        scrollTo(cell);
}

void DataGrid::saveWidths()
{
    // Kept from the last columns shown, so that closing and opening again
    // does not lose them either.
    if (windowWidths_ || model_->columnCount() == 0)
        return;
    saved_ = {};
    for (int c = 0; c < model_->columnCount(); ++c) {
        saved_.fields.push_back(model_->fieldNameAt(c));
        saved_.pixels.push_back(columnWidth(c));
    }
}

void DataGrid::restoreWidths()
{
    QStringList fields;
    for (int c = 0; c < model_->columnCount(); ++c)
        fields.push_back(model_->fieldNameAt(c));
    const bool same = !windowWidths_ && !fields.isEmpty() && fields == saved_.fields;
    if (!fields.isEmpty())
        windowWidths_ = false;
    // Columns of another layout take the window's width, else the default.
    const int standard = horizontalHeader()->defaultSectionSize();
    for (int c = 0; c < model_->columnCount(); ++c) {
        const int given = model_->widthAt(c);
        setColumnWidth(c, same ? saved_.pixels[size_t(c)] : given > 0 ? given : standard);
    }
    applyStretch();
    fitTitles(false);
}

void DataGrid::fitTitles(bool changedOnly)
{
    // The header's own measure of a title: its font made bold (as the
    // titles show while a row is selected), the section's margins and any
    // sort indicator.
    QHeaderView* header = horizontalHeader();
    const size_t count = size_t(model_->columnCount());
    titleWidths_.resize(count, -1);
    for (size_t c = 0; c < count; ++c) {
        const int title = header->sectionSizeHint(int(c));
        const bool changed = title != titleWidths_[c];
        titleWidths_[c] = title;
        if ((changed || !changedOnly) && header->sectionResizeMode(int(c)) != QHeaderView::Stretch &&
            columnWidth(int(c)) < title)
            setColumnWidth(int(c), title);
    }
}

bool DataGrid::eventFilter(QObject* watched, QEvent* event)
{
    // The header's font or style changed (the workstation's font, a larger
    // one set for the application): the titles take another width.
    if (watched == horizontalHeader() && (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange))
        fitTitles(true);
    return QTableView::eventFilter(watched, event);
}

void DataGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        keepSelectionReadable();
}

// A grid without the focus (the search field has it) draws its current row
// in the palette's inactive colours, which the Windows style makes a faint
// grey: the selected customer must read as well there as in a grid with the
// focus. Only the selection's two colours are taken; the rest of the palette
// stays the application's.
void DataGrid::keepSelectionReadable()
{
    QPalette colours = palette();
    bool changed = false;
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        const QBrush& active = colours.brush(QPalette::Active, role);
        if (colours.brush(QPalette::Inactive, role) != active) {
            colours.setBrush(QPalette::Inactive, role, active);
            changed = true;
        }
    }
    if (changed)
        setPalette(colours);
}

} // namespace nubora::widgets
