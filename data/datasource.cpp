#include "datasource.h"

#include "dataset.h"

#include <algorithm>
#include <exception>

namespace nubora::data {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::DataSource(Dataset* dataset, QObject* parent) : QObject(parent) { setDataset(dataset); }

DataSource::~DataSource()
{
    if (dataset_) {
        auto& sources = dataset_->sources_;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
}

Dataset* DataSource::dataset() const { return dataset_; }

void DataSource::setDataset(Dataset* dataset)
{
    if (dataset == dataset_)
        return;
    for (auto& c : relays_)
        disconnect(c);
    relays_.clear();
    if (dataset_) {
        auto& sources = dataset_->sources_;
        sources.erase(std::remove(sources.begin(), sources.end(), this), sources.end());
    }
    dataset_ = dataset;
    if (dataset) {
        dataset->sources_.push_back(this);
        relays_ = {
            connect(dataset, &Dataset::rowsReset, this, &DataSource::rowsReset),
            connect(dataset, &Dataset::currentRowChanged, this, &DataSource::currentRowChanged),
            connect(dataset, &Dataset::stateChanged, this, &DataSource::stateChanged),
            connect(dataset, &Dataset::fieldChanged, this, &DataSource::fieldChanged),
            connect(dataset, &Dataset::focusRequested, this, &DataSource::focusRequested),
            connect(dataset, &Dataset::updatingRecord, this, &DataSource::updatingRecord),
        };
    }
    // Details now follow another master (or none), each whatever another
    // one's failure; the first is raised once every one has followed.
    std::exception_ptr failure;
    for (auto& detail : std::vector<QPointer<Dataset>>(details_))
        if (detail && detail->isActive()) {
            try {
                detail->completePending();
                detail->follow();
            } catch (...) {
                if (!failure)
                    failure = std::current_exception();
            }
        }
    emit datasetChanged();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace nubora::data
