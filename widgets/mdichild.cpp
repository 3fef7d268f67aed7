#include "mdichild.h"

namespace nubora::widgets {

QMdiSubWindow* openMdiChild(QMdiArea& area, QWidget* form, Qt::WindowFlags flags)
{
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* window = area.addSubWindow(form, flags);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A form that closes itself takes its frame along.
    QObject::connect(form, &QObject::destroyed, window, &QObject::deleteLater);
    window->show();
    return window;
}

QMdiSubWindow* openMdiChildCentred(QMdiArea& area, QWidget* form)
{
    const QSize designed = form->size();
    QMdiSubWindow* window = openMdiChild(area, form);
    window->resize(designed + (window->size() - form->size()));
    centreInArea(*window);
    return window;
}

void centreInArea(QMdiSubWindow& window)
{
    const QMdiArea* area = window.mdiArea();
    if (!area)
        return;
    const QRect visible = area->viewport()->rect();
    QRect frame = window.frameGeometry();
    frame.moveCenter(visible.center());
    // The title bar stays reachable in an area smaller than the window.
    window.move(std::max(frame.left(), 0), std::max(frame.top(), 0));
}

QMdiArea* mdiAreaOf(const QWidget& form)
{
    for (QWidget* w = form.parentWidget(); w; w = w->parentWidget())
        if (auto* window = qobject_cast<QMdiSubWindow*>(w))
            return window->mdiArea();
    return nullptr;
}

} // namespace nubora::widgets
