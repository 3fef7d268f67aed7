#include "coredumps.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace nubora {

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

} // namespace nubora
