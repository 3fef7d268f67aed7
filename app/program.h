// The run of nubora: creates the four windows that live for the whole run
// (main, login, servidor, splash, in this order), shows the main window from
// inside the running event loop, so that its first show starts the sign-in
// chain, and destroys the windows when the loop ends.
#pragma once

namespace nubora {

int runProgram();

} // namespace nubora
