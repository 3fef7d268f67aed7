// The tie of a single-field control (DataEdit, DataText) to one field of the
// rows a DataSource shows. The field is looked up by name whenever it is
// needed, so that a dataset closed, reopened or swapped for another under
// the same source never leaves the control holding a field of the past.
#pragma once

#include "dataset.h"
#include "sourcesubscription.h"

#include <QObject>
#include <QString>

namespace nubora::widgets {

class FieldLink : public QObject {
    Q_OBJECT
public:
    explicit FieldLink(QObject* parent = nullptr);

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const { return subscription_.source(); }
    void setFieldName(const QString& name);
    const QString& fieldName() const { return fieldName_; }

    // The source's dataset, open or not; nullptr without one.
    data::Dataset* dataset() const;
    // The field in the open dataset; nullptr without a source, while the
    // dataset is closed, or when it has no field of that name.
    data::Field* field() const;

signals:
    // What the control shows may have changed: another row, state, value,
    // dataset, or the rows were replaced.
    void changed();
    // The dataset asks the field's control to take the focus.
    void focusRequested();
    // A pending row is about to be posted: assign typed text now. A slot
    // that throws stops the post.
    void updatingRecord();

private:
    SourceSubscription subscription_;
    QString fieldName_;
};

} // namespace nubora::widgets
