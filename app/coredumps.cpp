#include "coredumps.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace nubora {

#ifdef _WIN32

namespace {

// A crash ends the process at once, before Windows Error Reporting can
// write a dump of its memory or offer to send one.
LONG WINAPI endWithoutDump(EXCEPTION_POINTERS* info)
{
    TerminateProcess(GetCurrentProcess(), info && info->ExceptionRecord ? info->ExceptionRecord->ExceptionCode : 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

void forbidCoreDumps()
{
    // No crash dialog (whose "debug" would attach to the memory), and no
    // report: the unhandled exception ends the process itself. The error
    // mode is inherited by the programs nubora starts; the filter is not.
    SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithoutDump);
}

#else

void forbidCoreDumps()
{
    // The mark first: a limit raised again later does not bring the dump
    // back. The limit covers a system that dumps even processes so marked
    // (fs.suid_dumpable 2). The hard limit stays, for the programs nubora
    // starts (a browser for its web address).
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_CORE, &limit);
}

#endif

} // namespace nubora
