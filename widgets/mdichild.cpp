#include "mdichild.h"

#include <memory>

namespace nubora::widgets {

namespace {

bool hasFixedSize(const QWidget& form) { return form.minimumSize() == form.maximumSize(); }

// A new frame for a form of one size, which the area never maximizes. The
// area maximizes a window as it activates when the window active before was
// maximized (and restores that one): the area's own handler of the frame's
// aboutToActivate decides it, and runs between the two connections made
// here, which turn that off for its span.
QMdiSubWindow* addFixedSubWindow(QMdiArea& area, QWidget* form, Qt::WindowFlags flags)
{
    auto* window = new QMdiSubWindow(area.viewport(), flags);
    window->setWidget(form);
    auto wasSet = std::make_shared<bool>(false);
    QObject::connect(window, &QMdiSubWindow::aboutToActivate, &area, [&area, wasSet] {
        *wasSet = area.testOption(QMdiArea::DontMaximizeSubWindowOnActivation);
        area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation, true);
    });
    area.addSubWindow(window);
    QObject::connect(window, &QMdiSubWindow::aboutToActivate, &area,
                     [&area, wasSet] { area.setOption(QMdiArea::DontMaximizeSubWindowOnActivation, *wasSet); });
    return window;
}

} // namespace

QMdiSubWindow* openMdiChild(QMdiArea& area, QWidget* form, Qt::WindowFlags flags)
{
    form->setAttribute(Qt::WA_DeleteOnClose);
    QMdiSubWindow* window = hasFixedSize(*form) ? addFixedSubWindow(area, form, flags) : area.addSubWindow(form, flags);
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
