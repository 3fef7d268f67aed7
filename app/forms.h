// The windows that live for the whole run, reached by these names from
// wherever they are needed. The program entry creates them in this order
// (main first, so it is the application's main window) and destroys them
// when the run ends.
#pragma once

#include <QCoreApplication>
#include <QDialog>

namespace nubora {

class Tmain;

inline Tmain* main = nullptr;       // main window, owner of db1 and the shared datasets
inline QDialog* login = nullptr;    // login dialog
inline QDialog* servidor = nullptr; // server selection window
inline QDialog* splash = nullptr;   // loading splash

// Ends the run: every modal window still open ends with a result other
// than OK, and the windows that showed them end the run in turn.
inline void requestTermination() { QCoreApplication::exit(0); }

} // namespace nubora
