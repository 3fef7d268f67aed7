// A read-only grid of the rows a DataSource shows (DatasetModel), whose
// selection is the dataset's current row.
//
// Selecting a row with the mouse or the keyboard moves the dataset there,
// which first completes a pending change; when that fails the error box
// shows and the dataset's row stays selected. The dataset moving selects
// its row at once and scrolls to it when the event loop runs next; the rows
// are laid out, scrolled and repainted once, before the next paint, however
// many moves came before it (an export's walk). One whole row is selected
// at a time; cells are never edited in place. Column widths the window
// gives apply whenever the columns are set up; widths the user set survive
// the rows being replaced. Either way a column is never laid out narrower
// than its title in the header's font (the window's width is drawn for
// another font): it grows to the title when the columns are set up, and
// when a title or the header's font or style changes. One column may take whatever width
// the others leave. The titles show bold while a row is selected, and are
// repainted when the selection comes or goes.
#pragma once

#include "datasetmodel.h"
#include "sourcesubscription.h"

#include <QTableView>

#include <vector>

namespace nubora::widgets {

class DataGrid : public QTableView {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const;
    // An empty list shows every visible field.
    void setColumns(std::vector<GridColumn> columns);
    DatasetModel* datasetModel() const { return model_; }
    // The column of 'field' takes the width the others leave: it grows with
    // the grid (and shrinks with it), the others keep their widths.
    void setStretchColumn(const QString& field);

    // Selects the dataset's current row now, and scrolls to it when the
    // event loop runs next, before the next paint.
    void followDataset();

private:
    class RowSelection;
    struct Widths {
        QStringList fields;
        std::vector<int> pixels;
    };

    void saveWidths();
    void restoreWidths();
    void applyStretch();
    // Widens each column narrower than its title; with 'changedOnly', only
    // those whose title's width changed since the last fit.
    void fitTitles(bool changedOnly);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The inactive selection's colours made those of the active one.
    void keepSelectionReadable();
    void scrollToCurrent();

    DatasetModel* model_;
    RowSelection* selection_;
    Widths saved_;
    std::vector<int> titleWidths_; // each column's title width at the last fit
    QString stretchField_;
    bool windowWidths_ = true;   // the next columns take the window's widths
    bool scrollPending_ = false; // a scroll to the current row waits for the event loop
    SourceSubscription follow_;  // the dataset moving selects its row
};

} // namespace nubora::widgets
