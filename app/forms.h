// The windows that live for the whole run, reached by these names from
// wherever they are needed. The program entry creates them in this order
// (main first, so it is the application's main window) and destroys them
// when the run ends.
#pragma once

#include "signin.h"

namespace nubora {

class Tmain;

inline Tmain* main = nullptr; // main window, owner of db1 and the shared datasets

} // namespace nubora
