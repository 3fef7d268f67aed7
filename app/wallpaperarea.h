// The MDI area of the main window, with nubora's wallpaper stretched over
// the whole of it behind the child windows.
#pragma once

#include <QMdiArea>
#include <QPixmap>

namespace nubora {

class WallpaperArea : public QMdiArea {
    Q_OBJECT
public:
    explicit WallpaperArea(QWidget* parent = nullptr);
    const QPixmap& wallpaper() const { return wallpaper_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap wallpaper_;
};

} // namespace nubora
