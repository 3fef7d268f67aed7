/*
 * Passes each setting and query to a FieldLink, and runs show inside guard() whenever that link
 * emits changed.
 */
#include "fieldcontrol.h"

#include "fieldlink.h"
#include "guard.h"

#include <utility>

namespace nubora::widgets {

// Construction itself shows nothing: show first runs with the first changed signal after it, such
// as one from setDataField().
FieldControl::FieldControl(QObject* control, std::function<void()> show) : link_(new FieldLink(control))
{
    QObject::connect(link_, &FieldLink::changed, control, [show = std::move(show)] { guard(show); });
}

void FieldControl::setDataSource(data::DataSource* source) { link_->setDataSource(source); }
data::DataSource* FieldControl::dataSource() const { return link_->dataSource(); }
void FieldControl::setDataField(const QString& name) { link_->setFieldName(name); }
QString FieldControl::dataField() const { return link_->fieldName(); }
data::Field* FieldControl::field() const { return link_->field(); }

} // namespace nubora::widgets
