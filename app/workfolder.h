// The folder nubora works in: where the server window finds its notes
// (lnubora.txt) and the login log's export is written.
#pragma once

#include <QString>

namespace nubora {

// Windows: a nubora started in its own program folder (the Start menu's
// entry starts it there; the folder is the administrators', not the user's)
// works in the user's folder "nubora" of their documents instead, made
// when missing. The program folder's notes, the shop's, are copied there
// when the user has none or an older copy, so a user may keep notes of
// their own. Started anywhere else, nubora stays where it was started, as
// on Linux (where the launcher /usr/bin/nubora does the same for the
// package). Returns the folder it works in.
QString enterWorkFolder();

} // namespace nubora
