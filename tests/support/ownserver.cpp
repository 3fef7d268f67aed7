/*
 * Runs a MariaDB server that belongs to one test binary, steering it through the tools/dbserver
 * script and, for kill, hang and resume, through signals to the process in its pid file. The
 * constructor makes the folder, starts the server, creates the account and database as
 * administrator, and last loads the tables over an ordinary connection; each step needs the one
 * before it. Every script call runs under a time limit, so a stuck server fails a test instead of
 * blocking it. The folder holds all that is shared between calls: port, pid file, data and the
 * passing SQL script.
 */
#include "ownserver.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace nubora::test {

namespace {
// The first line alone, without its line end. A file that cannot be opened gives an empty string,
// which pid() relies on.
std::string readFile(const std::string& path)
{
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    return text;
}

// Seconds that tools/dbserver may take: a start waits for the server up
// to a minute a try, a stop a minute; a script or a status question to a
// hung server would wait for ever.
int bound(const std::string& command)
{
    if (command == "start")
        return 240;
    if (command == "stop")
        return 90;
    return 60;
}

// Runs a shell line under 'seconds'; a line that outlasts them fails, and
// says so.
void runBounded(const std::string& line, int seconds)
{
    // timeout sends TERM when the seconds are up and KILL five seconds later if the command still
    // runs.
    const std::string bounded = "timeout -k 5 " + std::to_string(seconds) + " " + line;
    const int status = std::system(bounded.c_str());
    if (status == 0)
        return;
    // timeout exits with 124 when the limit ended the command, and with 137 when it took the KILL.
    const bool timedOut = WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137);
    throw std::runtime_error("failed: " + line +
                             (timedOut ? " (no end within " + std::to_string(seconds) + " s)" : std::string()));
}
} // namespace

OwnServer& OwnServer::instance()
{
    // Built on the first call and destroyed at program exit, so a binary that never asks for it
    // starts no server.
    static OwnServer server("");
    return server;
}

OwnServer& OwnServer::withoutTls()
{
    static OwnServer server("--skip-ssl");
    return server;
}

OwnServer& OwnServer::withLogs()
{
    // A long-query-time of 0 makes every statement count as slow, which is how slow.log gets them
    // all.
    static OwnServer server("--log-bin=binlog --server-id=1 --general-log=ON --general-log-file=general.log "
                            "--slow-query-log=ON --slow-query-log-file=slow.log --long-query-time=0 "
                            "--log-slow-admin-statements=ON --log-slow-disabled-statements= "
                            "--plugin-load-add=server_audit --server-audit-logging=ON "
                            "--server-audit-events=CONNECT,QUERY,TABLE --server-audit-file-path=audit.log");
    return server;
}

OwnServer::OwnServer(std::string options) : options_(std::move(options))
{
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/nbown.XXXXXX";
    if (!mkdtemp(pattern))
        throw std::runtime_error("cannot make a folder for the test's own server");
    dir_ = pattern;
    dbserver("start");

    std::random_device random;
    std::string password;
    // Letters and digits only, so the password needs no escaping between SQL quotes. sizeof counts
    // the closing NUL as well, hence the minus one.
    const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    for (int i = 0; i < 24; ++i)
        password += letters[random() % (sizeof letters - 1)];
    administer("CREATE USER 'nubora_own'@'127.0.0.1' IDENTIFIED BY '" + password +
               "'; GRANT ALL PRIVILEGES ON nbt_own.* TO 'nubora_own'@'127.0.0.1'; CREATE DATABASE nbt_own "
               "CHARACTER SET latin1;");
    access_.host = "127.0.0.1";
    access_.port = static_cast<unsigned>(std::stoul(readFile(dir_ + "/port")));
    access_.user = "nubora_own";
    access_.password = password;
    SqlConnection loader(access_, {database(), "latin1", true});
    loader.execScript(shapeScript(testShape()));
}

OwnServer::~OwnServer()
{
    // A process held by SIGSTOP cannot act on a shutdown request, so it is woken before the stop.
    resume();
    // The semicolon lets the folder go even when the stop fails or times out.
    const std::string command = "timeout -k 5 " + std::to_string(bound("stop")) + " " + std::string(NUBORA_SOURCE_DIR) +
                                "/tools/dbserver stop \"" + dir_ + "\" >/dev/null 2>&1; rm -rf \"" + dir_ + "\"";
    [[maybe_unused]] const int rc = std::system(command.c_str());
}

void OwnServer::dbserver(const std::string& command) const
{
    // An sql command already names the folder and its input file; the others get the folder
    // appended here, and start the server options too.
    const bool sql = command.rfind("sql ", 0) == 0;
    const bool start = command == "start";
    const std::string line = std::string(NUBORA_SOURCE_DIR) + "/tools/dbserver " +
                             (sql ? command : command + " \"" + dir_ + "\"") + (start ? " " + options_ : "") +
                             " >/dev/null";
    runBounded(line, bound(sql ? "sql" : command));
}

void OwnServer::administer(const std::string& sql) const
{
    // Through a file: the script may hold any quote.
    const std::string script = dir_ + "/script.sql";
    {
        // The inner block closes the stream, so the whole script is on disk before the shell reads
        // it.
        std::ofstream out(script);
        out << sql << '\n';
    }
    try {
        dbserver("sql \"" + dir_ + "\" <\"" + script + "\"");
    } catch (...) {
        std::remove(script.c_str());
        throw;
    }
    std::remove(script.c_str());
}

SqlConnection OwnServer::connect(const std::string& charset) { return SqlConnection(access_, {database(), charset}); }

// 0 when there is no pid file. Callers must test for it, since kill() with pid 0 would signal the
// test's own process group.
int OwnServer::pid() const
{
    const std::string text = readFile(dir_ + "/mariadbd.pid");
    return text.empty() ? 0 : std::stoi(text);
}

void OwnServer::stop() { dbserver("stop"); }
void OwnServer::start() { dbserver("start"); }

void OwnServer::kill()
{
    const int p = pid();
    if (p <= 0)
        return;
    ::kill(p, SIGKILL);
    // Signal 0 only asks whether the process exists. The wait ends once it is gone, or after 100
    // rounds of 50 ms, 5 s.
    for (int i = 0; i < 100 && ::kill(p, 0) == 0; ++i)
        usleep(50'000);
}

namespace {

// True once every thread of process 'p' is stopped: a signal is taken by
// each thread at its next return to user space, so on a busy machine a
// server thread could still answer a statement sent right after kill().
bool allThreadsStopped(int p)
{
    const std::filesystem::path tasks = "/proc/" + std::to_string(p) + "/task";
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // The thread name in parentheses may hold a ')' itself, so the last one counts. In "4711
        // (mariadbd) S 1" it is at index 14 and the state at 16.
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size())
            continue; // the thread has just ended
        const char state = line[close + 2];
        if (state != 'T' && state != 't')
            return false;
    }
    // An unreadable task folder makes the loop run zero times; without this it would pass for
    // stopped.
    return !error;
}

} // namespace

void OwnServer::hang()
{
    const int p = pid();
    if (p <= 0)
        return;
    ::kill(p, SIGSTOP);
    // At most 200 rounds of 10 ms, 2 s.
    for (int i = 0; i < 200 && !allThreadsStopped(p); ++i)
        usleep(10'000);
}

void OwnServer::resume()
{
    if (const int p = pid(); p > 0)
        ::kill(p, SIGCONT);
}

// True on exit status 0; a status question that outlasts its limit therefore reads as not running.
bool OwnServer::isRunning()
{
    const std::string line = "timeout -k 5 " + std::to_string(bound("status")) + " " + std::string(NUBORA_SOURCE_DIR) +
                             "/tools/dbserver status \"" + dir_ + "\" >/dev/null";
    return std::system(line.c_str()) == 0;
}

} // namespace nubora::test
