/*
 * Loads the wallpaper once from the Qt resources and stretches it over the viewport at each
 * repaint.
 */
#include "wallpaperarea.h"

#include <QPainter>

namespace nubora {

WallpaperArea::WallpaperArea(QWidget* parent) : QMdiArea(parent), wallpaper_(QStringLiteral(":/nubora/wallpaper.jpg"))
{
}

void WallpaperArea::paintEvent(QPaintEvent* event)
{
    if (wallpaper_.isNull()) {
        QMdiArea::paintEvent(event);
        return;
    }
    // A scroll area's paint event belongs to its viewport, not to this.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(viewport()->rect(), wallpaper_);
}

} // namespace nubora
