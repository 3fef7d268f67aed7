#include "fieldlink.h"

#include "dataset.h"
#include "datasource.h"

namespace nubora::widgets {

FieldLink::FieldLink(QObject* parent) : QObject(parent) {}

void FieldLink::setDataSource(data::DataSource* source)
{
    if (source == source_)
        return;
    for (auto& c : connections_)
        disconnect(c);
    source_ = source;
    if (source) {
        using data::DataSource;
        using data::Field;
        connections_[0] = connect(source, &DataSource::datasetChanged, this, &FieldLink::changed);
        connections_[1] = connect(source, &DataSource::rowsReset, this, &FieldLink::changed);
        connections_[2] = connect(source, &DataSource::currentRowChanged, this, &FieldLink::changed);
        connections_[3] = connect(source, &DataSource::stateChanged, this, &FieldLink::changed);
        connections_[4] = connect(source, &DataSource::fieldChanged, this, [this](const Field* f) {
            if (f && f == field())
                emit changed();
        });
        connections_[5] = connect(source, &DataSource::focusRequested, this, [this](const Field* f) {
            if (f && f == field())
                emit focusRequested();
        });
        connections_[6] = connect(source, &DataSource::updatingRecord, this, &FieldLink::updatingRecord);
    }
    emit changed();
}

void FieldLink::setFieldName(const QString& name)
{
    if (name == fieldName_)
        return;
    fieldName_ = name;
    emit changed();
}

data::Dataset* FieldLink::dataset() const { return source_ ? source_->dataset() : nullptr; }

data::Field* FieldLink::field() const
{
    data::Dataset* d = dataset();
    if (!d || !d->isActive() || fieldName_.isEmpty())
        return nullptr;
    return d->findField(fieldName_);
}

} // namespace nubora::widgets
