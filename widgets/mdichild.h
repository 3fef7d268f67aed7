// Working windows as children of the main window's MDI area.
#pragma once

#include <QMdiArea>
#include <QMdiSubWindow>

namespace nubora::widgets {

// Shows 'form' at once as a new child window of 'area' and returns its
// frame. The form is destroyed when it closes and takes its frame along.
QMdiSubWindow* openMdiChild(QMdiArea& area, QWidget* form, Qt::WindowFlags flags = {});

// openMdiChild with the frame sized around the size the form was laid out
// for, centred in the area's visible part.
QMdiSubWindow* openMdiChildCentred(QMdiArea& area, QWidget* form);

// Moves a child window to the middle of its area's visible part.
void centreInArea(QMdiSubWindow& window);

// The MDI area the form's window sits in; nullptr when it is in none.
QMdiArea* mdiAreaOf(const QWidget& form);

} // namespace nubora::widgets
