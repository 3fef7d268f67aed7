#include "datatext.h"

#include "field.h"

namespace nubora::widgets {

DataText::DataText(QWidget* parent) : QLabel(parent), FieldControl(this, [this] { showField(); })
{
    // A stored value is never markup.
    setTextFormat(Qt::PlainText);
}

void DataText::showField()
{
    const data::Field* f = field();
    setText(f ? f->displayText() : QString());
}

} // namespace nubora::widgets
