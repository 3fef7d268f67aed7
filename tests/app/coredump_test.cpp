// A crash of nubora leaves no core file, even when whoever started it
// allowed core files: nubora itself, run as the user runs it, is made to
// crash, and the folder it ran in is searched for a core. A process that
// forbids them as nubora does and then raises its limit again leaves none
// either: the process's mark as not dumpable holds on its own.
#include "coredumps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Core files allowed, as far as the hard limit lets.
void allowCoreFiles()
{
    rlimit limit{};
    getrlimit(RLIMIT_CORE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_CORE, &limit);
}

// A child that works in 'folder' with core files allowed and runs 'body'.
pid_t startIn(const QString& folder, const std::function<void()>& body)
{
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.toLocal8Bit().constData()) != 0)
            _exit(2);
        allowCoreFiles();
        body();
        _exit(3);
    }
    return pid;
}

// The child's exit status. A child that has not ended within 60 s (a core
// that a dump helper is slow to take, say) is killed, and the test says so.
int waitFor(pid_t pid)
{
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        if (ended == pid || (ended < 0 && errno != EINTR))
            return status;
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "child " << pid << " did not end within 60 s; killed";
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The core size limit of a running process, as /proc shows it ("0", "unlimited", ...).
std::string coreLimit(pid_t pid)
{
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    const std::string title = "Max core file size";
    std::string line;
    while (std::getline(limits, line)) {
        if (line.rfind(title, 0) == 0) {
            const size_t start = line.find_first_not_of(' ', title.size());
            return start == std::string::npos ? std::string() : line.substr(start, line.find(' ', start) - start);
        }
    }
    return {};
}

bool holdsACore(const QString& folder)
{
    return !QDir(folder).entryList({QStringLiteral("core*")}, QDir::Files).isEmpty();
}

class CoreDumps : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A process that does not forbid them, crashing here, dumps: the
        // machine writes core files, so their absence below means something.
        const int status = waitFor(startIn(folder.path(), [] { std::abort(); }));
        ASSERT_TRUE(WIFSIGNALED(status));
        if (!WCOREDUMP(status))
            GTEST_SKIP() << "this machine writes no core files (core_pattern, or a hard limit of 0)";
        for (const QString& core : QDir(folder.path()).entryList({QStringLiteral("core*")}, QDir::Files))
            QFile::remove(folder.filePath(core));
    }

    QTemporaryDir folder;
};

TEST_F(CoreDumps, ACrashOfNuboraLeavesNone)
{
    const pid_t program = startIn(folder.path(), [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        execl(NUBORA_PROGRAM, NUBORA_PROGRAM, static_cast<char*>(nullptr));
    });
    ASSERT_GT(program, 0);
    // Its first act is to forbid core files; the limit is the sign it has.
    std::string limit;
    for (int i = 0; i < 200 && (limit = coreLimit(program)) != "0"; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    EXPECT_EQ(limit, "0") << "nubora's core size limit";
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // well into its run
    // SIGABRT, whose default is a core dump (AddressSanitizer catches a
    // SIGSEGV and ends the process itself).
    kill(program, SIGABRT);
    const int status = waitFor(program);
    ASSERT_TRUE(WIFSIGNALED(status)) << "nubora ended on its own, status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_FALSE(holdsACore(folder.path()));
}

TEST_F(CoreDumps, ALimitRaisedAgainBringsNoneBack)
{
    const int status = waitFor(startIn(folder.path(), [] {
        nubora::forbidCoreDumps();
        allowCoreFiles();
        std::abort();
    }));
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(WCOREDUMP(status));
    EXPECT_FALSE(holdsACore(folder.path()));
}

} // namespace
