// Two controls the loading splash is drawn with: a progress bar filled with a
// gradient, and a label that opens a web address when clicked.
#pragma once

#include <QFrame>
#include <QLabel>

namespace nubora {

// A thin horizontal progress bar in a lowered frame, filled from black at
// its start to white at its end, with no text. The position is kept as set,
// even past the maximum (the splash advances it to 102); only the drawing
// stops at the end of the bar.
class GradientBar : public QFrame {
    Q_OBJECT
public:
    explicit GradientBar(QWidget* parent = nullptr);

    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    void setRange(int minimum, int maximum);
    int position() const { return position_; }
    void setPosition(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int position_ = 0;
};

// A link: bold, underlined, silver; purple while the mouse is over it; a
// click asks the desktop to open the address in the default web browser.
class LinkLabel : public QLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    QString address() const { return address_; }
    void setAddress(const QString& address);

signals:
    void opened(const QString& address); // after a click asked to open it

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void paintAs(const QColor& color);
    QString address_;
};

} // namespace nubora
