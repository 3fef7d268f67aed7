// The application object: shows the error box for any failure that reaches
// the event loop (a handler that did not catch it itself), so that nothing
// escapes into Qt, and shows the busy cursor while the data layer waits for
// the server.
#pragma once

#include <QApplication>

namespace nubora::widgets {

class Application : public QApplication {
public:
    Application(int& argc, char** argv);
    ~Application() override;

    bool notify(QObject* receiver, QEvent* event) override;
};

// Ends the run: every modal window still open ends with a result other than
// OK, and the windows that showed them end the run in turn.
void requestTermination();

// Shows the wait cursor for the span of every round trip to the server.
// Application installs it; GUI tests without an Application may call it.
void installBusyCursor();
void removeBusyCursor();

} // namespace nubora::widgets
