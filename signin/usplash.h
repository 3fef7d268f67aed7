// The loading splash: the first window of a run. A short progress animation
// whose caption names one area of nubora after another; it ends itself with
// the result OK after 51 ticks of 10 ms. It loads nothing.
#pragma once

#include <QDialog>

#include <memory>

class QTimer;

namespace Ui {
class Tsplash;
}

namespace nubora {

// How far the bar moves on each tick: 0 when nubora starts, 2 from the
// first tick on.
inline int splashStep = 0;

class Tsplash final : public QDialog {
    Q_OBJECT
public:
    explicit Tsplash(QWidget* parent = nullptr);
    ~Tsplash() override;

    void FinishSplash();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void Timer1Timer();

    std::unique_ptr<Ui::Tsplash> ui;
    QTimer* Timer1;
};

} // namespace nubora
