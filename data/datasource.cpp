/*
 * Ties controls and details to one dataset that can be exchanged, by connecting its signals to the
 * equal ones here. Source and dataset know each other, and a note method compares its list with
 * the other side's present pointer, so that pointer must be set before the call. An exchange cuts
 * the old relays first, then tells both datasets, then lets the details follow.
 */
#include "datasource.h"

#include "dataset.h"

#include <algorithm>
#include <exception>

namespace nubora::data {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::DataSource(Dataset* dataset, QObject* parent) : QObject(parent) { setDataset(dataset); }

DataSource::~DataSource()
{
    if (Dataset* shown = dataset_) {
        dataset_ = nullptr;
        shown->noteSource(*this);
    }
}

Dataset* DataSource::dataset() const { return dataset_; }

void DataSource::noteDetail(Dataset& detail)
{
    const auto at = std::find(details_.begin(), details_.end(), &detail);
    const bool linked = detail.master() == this;
    if (linked && at == details_.end())
        details_.emplace_back(&detail);
    else if (!linked && at != details_.end())
        details_.erase(at);
}

void DataSource::setDataset(Dataset* dataset)
{
    // Setting the same dataset again does nothing and emits no datasetChanged.
    if (dataset == dataset_)
        return;
    for (auto& c : relays_)
        disconnect(c);
    relays_.clear();
    Dataset* before = dataset_;
    dataset_ = dataset;
    if (before)
        before->noteSource(*this);
    if (dataset) {
        dataset->noteSource(*this);
        relays_ = {
            connect(dataset, &Dataset::rowsReset, this, &DataSource::rowsReset),
            connect(dataset, &Dataset::currentRowChanged, this, &DataSource::currentRowChanged),
            connect(dataset, &Dataset::stateChanged, this, &DataSource::stateChanged),
            connect(dataset, &Dataset::fieldChanged, this, &DataSource::fieldChanged),
            connect(dataset, &Dataset::focusRequested, this, &DataSource::focusRequested),
            connect(dataset, &Dataset::updatingRecord, this, &DataSource::updatingRecord),
        };
    }
    // A detail's failure is held until datasetChanged is out.
    const std::exception_ptr failure = Dataset::detailsFollow(*this);
    emit datasetChanged();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace nubora::data
