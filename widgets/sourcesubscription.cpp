/*
 * Connects one data source's signals to the handlers a control supplied and looks up that source's
 * dataset. Switching sources cuts the old connections before making new ones. The source is held
 * weakly, so both lookups yield null once it is destroyed.
 */
#include "sourcesubscription.h"

#include "dataset.h"
#include "field.h"

namespace nubora::widgets {

SourceSubscription::SourceSubscription(QObject* context, SourceHandlers handlers)
    : context_(context), handlers_(std::move(handlers))
{
}

// The context may outlive this object, so the connections are cut here.
SourceSubscription::~SourceSubscription() { drop(); }

void SourceSubscription::drop()
{
    for (const auto& c : connections_)
        QObject::disconnect(c);
    connections_.clear();
}

bool SourceSubscription::setSource(data::DataSource* source)
{
    if (source == source_)
        return false;
    drop();
    source_ = source;
    if (!source)
        return true;
    using data::DataSource;
    const auto relay = [&](auto signal, const auto& handler) {
        // An empty handler gets no connection, since calling an empty std::function throws.
        if (handler)
            connections_.push_back(QObject::connect(source, signal, context_, handler));
    };
    relay(&DataSource::datasetChanged, handlers_.rowsReplaced);
    relay(&DataSource::rowsReset, handlers_.rowsReplaced);
    relay(&DataSource::currentRowChanged, handlers_.currentRowChanged);
    relay(&DataSource::stateChanged, handlers_.stateChanged);
    relay(&DataSource::fieldChanged, handlers_.fieldChanged);
    relay(&DataSource::focusRequested, handlers_.focusRequested);
    relay(&DataSource::updatingRecord, handlers_.updatingRecord);
    // Qt clears QPointers before emitting destroyed, so source_ already reads null in this
    // handler.
    relay(&QObject::destroyed, handlers_.sourceDestroyed);
    return true;
}

data::Dataset* SourceSubscription::dataset() const { return source_ ? source_->dataset() : nullptr; }

data::Dataset* SourceSubscription::openDataset() const
{
    data::Dataset* d = dataset();
    return d && d->isActive() ? d : nullptr;
}

} // namespace nubora::widgets
