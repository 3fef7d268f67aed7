/*
 * Turns what the subscription reports about a whole dataset into signals about one named field.
 * Replaced rows, a new current row or a new state are passed on as changed without a test, while
 * reports that carry a field count only if it is the one field() finds at that moment.
 */
#include "fieldlink.h"

#include "dataset.h"
#include "datasource.h"

namespace nubora::widgets {

FieldLink::FieldLink(QObject* parent)
    : QObject(parent), subscription_(this, {
                                               .rowsReplaced = [this] { emit changed(); },
                                               .currentRowChanged = [this] { emit changed(); },
                                               .stateChanged = [this] { emit changed(); },
                                               .fieldChanged =
                                                   [this](const data::Field* f) {
                                                       // field() may return null, so without the test of f
                                                       // a null f would match a link that has no field.
                                                       if (f && f == field())
                                                           emit changed();
                                                   },
                                               .focusRequested =
                                                   [this](const data::Field* f) {
                                                       if (f && f == field())
                                                           emit focusRequested();
                                                   },
                                               .updatingRecord = [this] { emit updatingRecord(); },
                                           })
{
}

void FieldLink::setDataSource(data::DataSource* source)
{
    if (subscription_.setSource(source))
        emit changed();
}

void FieldLink::setFieldName(const QString& name)
{
    if (name == fieldName_)
        return;
    // Stored before the signal, since a slot of changed that calls field() looks the field up by
    // this name.
    fieldName_ = name;
    emit changed();
}

data::Dataset* FieldLink::dataset() const { return subscription_.dataset(); }

data::Field* FieldLink::field() const
{
    data::Dataset* d = subscription_.openDataset();
    return d && !fieldName_.isEmpty() ? d->findField(fieldName_) : nullptr;
}

} // namespace nubora::widgets
