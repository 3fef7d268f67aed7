// A label showing one field of a data source's current row (the windows'
// DBText1, DBText2, ...). It follows the dataset like DataEdit and shows the
// value as plain text, as shown outside editing (a number as the
// workstation writes it); without an open dataset it is empty.
#pragma once

#include <QLabel>
#include <QString>

namespace nubora::data {
class DataSource;
class Field;
} // namespace nubora::data

namespace nubora::widgets {

class FieldLink;

class DataText : public QLabel {
    Q_OBJECT
public:
    explicit DataText(QWidget* parent = nullptr);

    void setDataSource(data::DataSource* source);
    data::DataSource* dataSource() const;
    void setDataField(const QString& name);
    QString dataField() const;
    data::Field* field() const;

private:
    void showField();

    FieldLink* link_;
};

} // namespace nubora::widgets
