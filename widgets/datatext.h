// A label showing one field of a data source's current row (the windows'
// DBText1, DBText2, ...). It follows the dataset like DataEdit and shows the
// value as plain text, as shown outside editing (a number as the
// workstation writes it); without an open dataset it is empty.
#pragma once

#include "fieldcontrol.h"

#include <QLabel>

namespace nubora::widgets {

class DataText : public QLabel, public FieldControl {
    Q_OBJECT
public:
    explicit DataText(QWidget* parent = nullptr);

private:
    void showField();
};

} // namespace nubora::widgets
