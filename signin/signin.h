// The windows of the sign-in chain, which live for the whole run and are
// reached by these names: the main window's first show runs the login
// dialog, whose show runs the server selection window, whose show runs the
// splash. The program entry creates them and sets these names.
#pragma once

#include <QDialog>

namespace nubora {

inline QDialog* login = nullptr;    // login dialog
inline QDialog* servidor = nullptr; // server selection window
inline QDialog* splash = nullptr;   // loading splash

} // namespace nubora
