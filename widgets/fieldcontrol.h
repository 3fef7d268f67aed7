// What the single-field data controls (DataEdit, DataText) share: the data
// source and field they show, reached through their FieldLink, and showing
// the field again whenever what they show may have changed.
#pragma once

#include <QString>

#include <functional>

class QObject;

namespace nubora::data {
class DataSource;
class Field;
} // namespace nubora::data

namespace nubora::widgets {

class FieldLink;

class FieldControl {
public:
    FieldControl(const FieldControl&) = delete;
    FieldControl& operator=(const FieldControl&) = delete;

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const;
    void setDataField(const QString& name);
    QString dataField() const;
    // The bound field of the open dataset; nullptr when there is none.
    data::Field* field() const;

protected:
    // The link is a child of 'control'; 'show' runs inside guard() each time
    // the link says the field's value may have changed.
    FieldControl(QObject* control, std::function<void()> show);
    ~FieldControl() = default;

    FieldLink* link() const { return link_; }

private:
    FieldLink* link_;
};

} // namespace nubora::widgets
