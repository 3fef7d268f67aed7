// A crash of nubora leaves no core file: its memory holds the workstation's
// MySQL password and the passwords users type, and a core file is an
// ordinary file that anyone who can read it can search.
#pragma once

namespace nubora {

// Marks the process as not dumpable (which also keeps other processes of
// the same user from reading its memory) and sets its core file size limit
// to zero. Called first thing at program start; a process started from
// nubora gets the limit, not the mark. On Windows: no crash dialog and no
// error report (whose dump holds the memory); a crash ends the process.
void forbidCoreDumps();

} // namespace nubora
