/*
 * Paints a progress bar as a gradient and makes a label act as a link, through Qt event handlers.
 * The bar's setters store numbers and ask for a repaint, and paintEvent derives the filled width
 * from them. The label's address is both its text and what a click opens.
 */
#include "looks.h"

#include <QDesktopServices>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace nubora {

GradientBar::GradientBar(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
}

void GradientBar::setRange(int minimum, int maximum)
{
    minimum_ = minimum;
    // setRange(10, 5) becomes 10 to 10, which paintEvent skips before it would divide by zero.
    maximum_ = std::max(minimum, maximum);
    update();
}

void GradientBar::setPosition(int position)
{
    if (position == position_)
        return;
    position_ = position;
    update();
}

void GradientBar::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    const QRect inside = contentsRect();
    if (inside.isEmpty() || maximum_ == minimum_)
        return;
    // Position 102 in a range of 0 to 100 gives 1.02, held to 1.0.
    const double share = std::clamp(double(position_ - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
    const int filled = int(std::lround(inside.width() * share));
    if (filled <= 0)
        return;
    // The gradient spans the whole inside, not the filled part, so a half-full bar ends in
    // mid-grey.
    QLinearGradient gradient(inside.topLeft(), inside.topRight());
    gradient.setColorAt(0, Qt::black);
    gradient.setColorAt(1, Qt::white);
    QPainter painter(this);
    painter.fillRect(QRect(inside.left(), inside.top(), filled, inside.height()), gradient);
}

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setBold(true);
    f.setUnderline(true);
    f.setPixelSize(16);
    setFont(f);
    paintAs(QColor(192, 192, 192));
}

void LinkLabel::setAddress(const QString& address)
{
    address_ = address;
    setText(address);
}

void LinkLabel::paintAs(const QColor& color)
{
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void LinkLabel::enterEvent(QEnterEvent* event)
{
    paintAs(QColor(128, 0, 128));
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event)
{
    paintAs(QColor(192, 192, 192));
    QLabel::leaveEvent(event);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Dragging off the label before releasing the button calls the click off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        QDesktopServices::openUrl(QUrl(address_));
        emit opened(address_);
    }
    QLabel::mouseReleaseEvent(event);
}

} // namespace nubora
