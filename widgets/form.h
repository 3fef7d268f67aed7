// What every nubora window does around its show and close handlers.
//
// FormShow runs on the window's first show by the program, not when the
// window system shows it again (after a minimise, say); FormClose runs on
// every close. Both run inside guard(): a failure is shown in the error box.
// The window still shows after a failed FormShow; after a failed FormClose
// it stays open (the close is refused), so that nothing its close handler
// saves is lost with it; a later close runs FormClose again.
#pragma once

#include <QWidget>

class QShowEvent;

namespace nubora::widgets {

// True for the first show of a window by the program; false for every
// later one and for the window system's own.
class FirstShow {
public:
    bool operator()(const QShowEvent& event);

private:
    bool shown_ = false;
};

// The base of nubora's working windows (the MDI children and the small
// top-level windows they open). A window overrides the handlers it has.
class Form : public QWidget {
    Q_OBJECT
public:
    explicit Form(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

protected:
    virtual void FormShow() {}
    virtual void FormClose() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    FirstShow firstShow_;
};

} // namespace nubora::widgets
