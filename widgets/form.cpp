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

// A close handler that fails has not finished what it does on closing (a
// change it saves on the way out could not be written): the failure is
// shown and the window stays open as it was, for a later close to finish.
void Form::closeEvent(QCloseEvent* event)
{
    if (!guard([this] { FormClose(); })) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace nubora::widgets
