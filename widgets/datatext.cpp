#include "datatext.h"

#include "field.h"
#include "fieldlink.h"
#include "guard.h"

namespace nubora::widgets {

DataText::DataText(QWidget* parent) : QLabel(parent), link_(new FieldLink(this))
{
    // A stored value is never markup.
    setTextFormat(Qt::PlainText);
    connect(link_, &FieldLink::changed, this, [this] { guard([this] { showField(); }); });
}

void DataText::setDataSource(data::DataSource* source) { link_->setDataSource(source); }
data::DataSource* DataText::dataSource() const { return link_->dataSource(); }
void DataText::setDataField(const QString& name) { link_->setFieldName(name); }
QString DataText::dataField() const { return link_->fieldName(); }
data::Field* DataText::field() const { return link_->field(); }

void DataText::showField()
{
    const data::Field* f = field();
    setText(f ? f->displayText() : QString());
}

} // namespace nubora::widgets
