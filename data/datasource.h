// What controls and detail datasets bind to: a data source shows one
// dataset and passes on its notices (rows replaced, current row, state, a
// value assigned, a field asking for the focus).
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

    void setDataset(Dataset* dataset);
    Dataset* dataset() const;

signals:
    void datasetChanged();
    void rowsReset();
    void currentRowChanged();
    void stateChanged();
    void fieldChanged(const nubora::data::Field* field);
    void focusRequested(const nubora::data::Field* field);
    void updatingRecord();

private:
    friend class Dataset;
    QPointer<Dataset> dataset_;
    std::vector<QMetaObject::Connection> relays_;
    std::vector<QPointer<Dataset>> details_;   // datasets whose master this is
};

} // namespace nubora::data
