// What controls and detail datasets bind to: a data source shows one
// dataset and passes on its notices (rows replaced, current row, state, a
// value assigned, a field asking for the focus). It relays only: which
// details follow, in what order and when, is the dataset code's rule
// (Dataset::setMaster, Dataset::detailsFollow).
#pragma once

#include <QObject>
#include <QPointer>

#include <vector>

namespace nubora::data {

class Dataset;
class Field;

class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    explicit DataSource(Dataset* dataset, QObject* parent = nullptr);
    ~DataSource() override;

    // Shows 'dataset' instead of the one shown: the controls hear its
    // notices, and the details of this source follow it (the dataset code
    // does that, Dataset::detailsFollow); then datasetChanged, then the
    // first failure of a detail, if any, is raised.
    void setDataset(Dataset* dataset);
    Dataset* dataset() const;

    // The datasets whose master this source is, in the order they were
    // linked (Dataset::setMaster); entries of destroyed ones read null.
    const std::vector<QPointer<Dataset>>& details() const { return details_; }
    // The dataset code's bookkeeping, called by Dataset::setMaster and the
    // dataset's destructor: 'detail' is kept in details() while its
    // master() is this source, added at the end, and dropped otherwise.
    void noteDetail(Dataset& detail);

signals:
    void datasetChanged();
    void rowsReset();
    void currentRowChanged();
    void stateChanged();
    void fieldChanged(const nubora::data::Field* field);
    void focusRequested(const nubora::data::Field* field);
    void updatingRecord();

private:
    QPointer<Dataset> dataset_;
    std::vector<QMetaObject::Connection> relays_;
    std::vector<QPointer<Dataset>> details_; // datasets whose master this is
};

} // namespace nubora::data
