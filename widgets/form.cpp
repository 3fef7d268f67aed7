#include "form.h"

#include "guard.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace nubora::widgets {

bool FirstShow::operator()(const QShowEvent& event)
{
    if (shown_ || event.spontaneous())
        return false;
    shown_ = true;
    return true;
}

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void Form::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (firstShow_(*event))
        guard([this] { FormShow(); });
}

void Form::closeEvent(QCloseEvent* event)
{
    guard([this] { FormClose(); });
    QWidget::closeEvent(event);
}

} // namespace nubora::widgets
