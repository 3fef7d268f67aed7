// workstations: many signed-in nuboras on one database, each on its own
// connection and thread, doing what a shop's workstations do all day.
//
//   workstations [--workstations=10,100,500,1000] [--seconds=90] [--products=5000] [--history=0]
//                [--verified]
//
// The server and the account come from the environment (benchsupport.h; tools/bench
// workstations sets them). The workstations take TLS as nubora does without
// hosts-ca.pem, checking no certificate; with --verified each checks the
// server's against NUBORA_TEST_CA, as with hosts-ca.pem. For each count N
// the database nbt_bench is made afresh with the catalog, the companies and
// suppliers, and N accounts (group "Admin", so that the inventory is on their
// menu), and --history closed login records of earlier days in log (none
// unless told). Then N workstations sign in, spread over a ramp, and each,
// until the run ends:
//   - runs the suspension check every 10 s (Timer1), from its first activation;
//   - opens the inventory window and searches as a typist does: a click into
//     the search box (every product), a word of 3 to 6 letters at 150 to 350 ms
//     a letter (a search each), a look at a row of the result, a pause of 5 to
//     25 s; after one search in ten it saves the product it looks at (edit
//     window, new stock, "Aceptar");
//   - when its check finds it suspended, signs out; once the block is lifted it
//     starts again and signs in anew.
// While the workstations run, the tool blocks a few of them, one at a time, as
// the connected-users window does (a suspension row through a table of
// reboot), lifts each block once its workstation has signed out, and notes
// how long the block took to reach it. At the end every workstation signs
// out. Only the measured span (after the ramp and one more period) counts,
// but for the sign-ins, which are taken from the ramp on.
//
// The report, one row a count: the check's, the search's and the sign-in's
// median and 99th percentile, the server's statements per second (its
// Questions counter over the span), the checks, searches and product saves
// of the span, the blocks written, how many reached their workstation
// within one period of 10 s, and the longest wait. A count fails when a
// sign-in is refused, when not every workstation is at work in time, when a
// block did not reach its workstation within one period, or when a login
// record was left open.
//
// Loopback only: a host that is not 127.0.0.0/8, ::1 or localhost is refused.
// Bounded: at most 2000 workstations and 600 s a count.
#include "benchsupport.h"
#include "simulated_workstation.h"

#include "datalayer.h"

#include <QByteArray>
#include <QString>

#include <mysql.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace bench = nubora::bench;
using Clock = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;
using nubora::bench::Workstation;

constexpr int kMaxWorkstations = 2000;
constexpr int kMaxSeconds = 600;
constexpr auto kPeriod = std::chrono::seconds(10); // Timer1
constexpr unsigned kConnecting = 1;                // connects at a time, see Run::connectSlot
const char* const kPassword = "Caja2026";

struct Options {
    std::vector<int> counts{10, 100, 500, 1000};
    int seconds = 90;
    int products = 5000;
    int history = 0;
    bool verified = false;
    std::string trusted; // the certificate file with --verified
};

Options parse(int argc, char** argv)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            const size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? argv[i] + n : nullptr;
        };
        if (const char* v = value("--workstations=")) {
            options.counts.clear();
            std::string list = v;
            for (size_t start = 0; start <= list.size();) {
                const size_t comma = std::min(list.find(',', start), list.size());
                options.counts.push_back(std::stoi(list.substr(start, comma - start)));
                start = comma + 1;
            }
        } else if (const char* v = value("--seconds=")) {
            options.seconds = std::stoi(v);
        } else if (const char* v = value("--products=")) {
            options.products = std::stoi(v);
        } else if (const char* v = value("--history=")) {
            options.history = std::stoi(v);
        } else if (arg == "--verified") {
            options.verified = true;
        } else {
            throw std::invalid_argument("unknown argument " + arg);
        }
    }
    for (int n : options.counts)
        if (n < 1 || n > kMaxWorkstations)
            throw std::invalid_argument("a count of workstations is 1 to " + std::to_string(kMaxWorkstations));
    if (options.seconds < 10 || options.seconds > kMaxSeconds)
        throw std::invalid_argument("--seconds is 10 to " + std::to_string(kMaxSeconds));
    if (options.products < 100)
        throw std::invalid_argument("--products is at least 100");
    if (options.history < 0 || options.history > 5000000)
        throw std::invalid_argument("--history is 0 to 5000000");
    return options;
}

void requireLoopback(const std::string& host)
{
    if (host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0)
        return;
    throw std::invalid_argument("the load goes to this machine only; " + host + " is not a loopback address");
}

// Room for every connection of the run, within what the system allows.
void raiseFileLimit(int connections)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t wanted = rlim_t(connections) * 2 + 256;
    if (limit.rlim_cur >= wanted)
        return;
    limit.rlim_cur = std::min(wanted, limit.rlim_max);
    setrlimit(RLIMIT_NOFILE, &limit);
    if (limit.rlim_cur < wanted)
        std::fprintf(stderr, "workstations: only %llu files may be open; %d connections may not fit\n",
                     static_cast<unsigned long long>(limit.rlim_cur), connections);
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return NAN;
    std::sort(values.begin(), values.end());
    const size_t rank = size_t(std::ceil(p * double(values.size())));
    return values[std::min(values.size() - 1, rank == 0 ? 0 : rank - 1)];
}

std::string scalar(MYSQL* m, const std::string& sql)
{
    MYSQL_RES* result = bench::storeResult(m, sql);
    MYSQL_ROW row = mysql_fetch_row(result);
    std::string value = row && row[0] ? row[0] : "";
    mysql_free_result(result);
    return value;
}

long long questions(MYSQL* m)
{
    MYSQL_RES* result = bench::storeResult(m, "SHOW GLOBAL STATUS LIKE 'Questions'");
    MYSQL_ROW row = mysql_fetch_row(result);
    const long long value = row && row[1] ? std::stoll(row[1]) : 0;
    mysql_free_result(result);
    return value;
}

// ---- what the run shares ----------------------------------------------------

struct Block {
    int workstation = 0;
    Clock::time_point written;
    Clock::time_point seen{};
    bool reached = false;
};

class Run {
public:
    Run(const bench::Account& account, std::vector<std::string> words)
        : account_(account), words_(std::move(words)), hashing_(std::max(2u, std::thread::hardware_concurrency())),
          connecting_(kConnecting)
    {
    }

    // The measured span, set once every workstation is at work.
    void measure(Clock::time_point from, Clock::time_point end)
    {
        measureFrom_ = from.time_since_epoch().count();
        end_ = end.time_since_epoch().count();
        changed_.notify_all();
    }
    Clock::time_point measureFrom() const { return Clock::time_point(Clock::duration(measureFrom_.load())); }
    Clock::time_point end() const { return Clock::time_point(Clock::duration(end_.load())); }
    bool measuring(Clock::time_point t) const { return t >= measureFrom() && t < end(); }
    bool over() const { return Clock::now() >= end() || failed_.load(); }
    const bench::Account& account() const { return account_; }
    const std::string& word(std::mt19937& random) const { return words_[random() % words_.size()]; }

    // Argon2id takes 64 MiB and some 50 ms of a processor a check, which
    // each workstation's own would give: one check a processor at a time.
    void hashSlot(bool take) { slot(hashing_, take); }

    // The client library sets every TLS session of a process up under one
    // lock of its own: a new context and the certificates it trusts, a few
    // milliseconds with one file (hosts-ca.pem), some 40 with the system's
    // store, which it reads when given none. Hundreds of workstations in one
    // process queued there, and the server closed the connections that
    // waited longer than its connect timeout (10 s) for their handshake,
    // where computers of their own each connect at once. So one connects at
    // a time here, and the others wait before they open a connection.
    void connectSlot(bool take) { slot(connecting_, take); }

    // A time of the measured span; sign-ins count from the ramp on.
    void record(std::vector<double>& into, Clock::time_point start, Clock::time_point stop)
    {
        if (!measuring(start) && &into != &signIns)
            return;
        std::lock_guard lock(mutex_);
        into.push_back(Ms(stop - start).count());
    }
    void count(long long& what, Clock::time_point at)
    {
        if (!measuring(at))
            return;
        std::lock_guard lock(mutex_);
        ++what;
    }

    // A suspension found by workstation i's check.
    void suspended(int i, Clock::time_point at)
    {
        std::lock_guard lock(mutex_);
        for (Block& b : blocks_)
            if (b.workstation == i && !b.reached) {
                b.reached = true;
                b.seen = at;
            }
        changed_.notify_all();
    }
    void blockWritten(int i, Clock::time_point at)
    {
        std::lock_guard lock(mutex_);
        blocks_.push_back({i, at});
    }
    bool waitReached(int i, Clock::time_point until)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_until(lock, until, [&] {
            for (const Block& b : blocks_)
                if (b.workstation == i && !b.reached)
                    return false;
            return true;
        });
    }
    // Workstation i may sign in again: its block was lifted.
    void lifted(int i)
    {
        std::lock_guard lock(mutex_);
        liftedFor_[i] = true;
        changed_.notify_all();
    }
    bool waitLifted(int i)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, end() + std::chrono::seconds(30), [&] { return liftedFor_[i] || failed_; });
        const bool was = liftedFor_[i];
        liftedFor_[i] = false;
        return was;
    }

    void fail(const std::string& what)
    {
        std::lock_guard lock(mutex_);
        if (failure_.empty())
            failure_ = what;
        failed_ = true;
        changed_.notify_all();
    }
    std::string failure()
    {
        std::lock_guard lock(mutex_);
        return failure_;
    }

    // What each workstation did last, and when: for a block that was not seen.
    void doing(int i, const char* what)
    {
        std::lock_guard lock(mutex_);
        doing_[i] = {what, Clock::now()};
    }
    std::string lastDoing(int i)
    {
        std::lock_guard lock(mutex_);
        const auto it = doing_.find(i);
        if (it == doing_.end())
            return "nothing";
        return std::string(it->second.first) + " " + std::to_string(int(Ms(Clock::now() - it->second.second).count())) +
               " ms ago";
    }

    std::vector<double> ticks, searches, signIns;
    std::atomic<int> working{0}; // workstations signed in and at work now
    long long saves = 0, signInCount = 0;
    std::vector<Block> blocks()
    {
        std::lock_guard lock(mutex_);
        return blocks_;
    }

private:
    // Waits for one of 'free' and takes it, or gives it back.
    void slot(unsigned& free, bool take)
    {
        std::unique_lock lock(mutex_);
        if (take) {
            changed_.wait(lock, [&] { return free > 0; });
            --free;
        } else {
            ++free;
            changed_.notify_all();
        }
    }

    bench::Account account_;
    std::vector<std::string> words_;
    std::atomic<Clock::rep> measureFrom_{Clock::time_point::max().time_since_epoch().count()};
    std::atomic<Clock::rep> end_{Clock::time_point::max().time_since_epoch().count()};
    std::mutex mutex_;
    std::condition_variable changed_;
    unsigned hashing_;
    unsigned connecting_;
    std::vector<Block> blocks_;
    std::map<int, bool> liftedFor_;
    std::map<int, std::pair<const char*, Clock::time_point>> doing_;
    std::atomic<bool> failed_{false};
    std::string failure_;
};

QString userName(int i) { return QString::asprintf("caja%04d", i + 1); }

// ---- one workstation ------------------------------------------------------------

class Typist {
public:
    Typist(Run& run, int i, Clock::time_point start) : run_(run), i_(i), random_(unsigned(i) * 7919u + 17u)
    {
        next_ = start;
    }

    void operator()()
    {
        try {
            std::this_thread::sleep_until(next_);
            while (!run_.over()) {
                const bool suspended = session();
                if (!suspended || !run_.waitLifted(i_))
                    break;
            }
        } catch (const std::exception& e) {
            run_.fail(userName(i_).toStdString() + ": " + e.what());
        }
    }

private:
    using Check = Workstation::Check;

    int between(int low, int high) { return low + int(random_() % unsigned(high - low + 1)); }

    // One run of nubora, from sign-in to its end; true when a block ended it.
    bool session()
    {
        const QString host = QString::asprintf("caja-%04d", i_ + 1);
        const QString ip = QString::asprintf("10.1.%d.%d", (i_ + 1) / 250, (i_ + 1) % 250 + 1);
        Workstation ws(run_.account(), userName(i_), QString::fromLatin1(kPassword), host, ip);
        // The sign-in's time leaves out the waits for a turn to connect and
        // for a processor to check the password on, which a workstation of
        // its own never has. A sign-in refused (the connect, the password,
        // the login record) fails the run: it leaves a cashier without a till.
        run_.connectSlot(true);
        const auto signInStart = Clock::now();
        Clock::time_point connected, checking;
        try {
            try {
                ws.connect();
            } catch (...) {
                run_.connectSlot(false);
                throw;
            }
            run_.connectSlot(false);
            connected = Clock::now();
            run_.hashSlot(true);
            checking = Clock::now();
            try {
                ws.checkPassword();
            } catch (...) {
                run_.hashSlot(false);
                throw;
            }
            run_.hashSlot(false);
            ws.openSessionRecord();
        } catch (const std::exception& e) {
            throw std::runtime_error(std::string("sign-in refused: ") + e.what());
        }
        run_.record(run_.signIns, signInStart, Clock::now() - (checking - connected));
        run_.count(run_.signInCount, signInStart);

        if (ws.activate() != Check::Clear)
            return end(ws, true);
        ++run_.working;
        struct Leaving {
            std::atomic<int>& working;
            ~Leaving() { --working; }
        } leaving{run_.working};
        auto nextTick = Clock::now() + kPeriod;
        ws.openInventory();

        // The typist's plan: pause, click, the letters of a word, a look.
        enum class Step { Click, Key, Look, Pause } step = Step::Pause;
        std::string word;
        size_t typed = 0;
        auto nextStep = Clock::now() + std::chrono::milliseconds(between(500, 5000));
        while (!run_.over()) {
            const auto due = std::min(nextTick, nextStep);
            std::this_thread::sleep_until(std::min(due, run_.end()));
            if (run_.over())
                break;
            const auto now = Clock::now();
            if (now >= nextTick) {
                run_.doing(i_, "check");
                const Check check = ws.tick();
                const auto done = Clock::now();
                run_.record(run_.ticks, now, done);
                if (check == Check::Suspended) {
                    run_.suspended(i_, now);
                    return end(ws, true);
                }
                // A late tick keeps the timer's period from then on.
                nextTick += kPeriod;
                if (nextTick < done)
                    nextTick = done + kPeriod;
                continue;
            }
            switch (step) {
            case Step::Pause:
                step = Step::Click;
                continue;
            case Step::Click:
                run_.doing(i_, "click");
                timed([&] { ws.clickSearch(); });
                word = run_.word(random_);
                typed = 0;
                step = Step::Key;
                nextStep = Clock::now() + std::chrono::milliseconds(between(300, 800));
                break;
            case Step::Key:
                run_.doing(i_, "key");
                timed([&] { ws.typeKey(QChar::fromLatin1(word[typed])); });
                ++typed;
                if (typed >= word.size())
                    step = Step::Look;
                nextStep = Clock::now() + std::chrono::milliseconds(between(150, 350));
                break;
            case Step::Look: {
                run_.doing(i_, "look");
                const int rows = ws.resultCount();
                if (rows > 0)
                    ws.selectResult(between(0, std::min(rows, 20) - 1));
                if (rows > 0 && random_() % 10 == 0) {
                    const auto start = Clock::now();
                    ws.saveProduct(QString::number(between(0, 500)), between(0, 99), between(0, 99));
                    run_.count(run_.saves, start);
                }
                step = Step::Pause;
                nextStep = Clock::now() + std::chrono::milliseconds(between(5000, 25000));
                break;
            }
            }
        }
        return end(ws, false);
    }

    template <typename F>
    void timed(F search)
    {
        const auto start = Clock::now();
        search();
        run_.record(run_.searches, start, Clock::now());
    }

    bool end(Workstation& ws, bool suspended)
    {
        ws.signOut();
        return suspended;
    }

    Run& run_;
    int i_;
    std::mt19937 random_;
    Clock::time_point next_;
};

// ---- the administrator who blocks -------------------------------------------------

// Blocks workstations one after another through the measured span, as the
// blocking dialog writes a suspension, and lifts each block once it was seen.
void blockSome(Run& run, int count, Clock::time_point from, const bench::Server& server)
{
    MYSQL* raw = bench::connectRaw(server, bench::database(), "latin1", CLIENT_FOUND_ROWS);
    nubora::data::Connection db1;
    const bench::Account& a = run.account();
    db1.setHost(a.host);
    db1.setPort(a.port);
    db1.setDatabase(a.database);
    db1.setLogin(a.login);
    db1.setPassword(a.password);
    db1.setTrustedCertificates(a.trustedCertificates);
    db1.open();
    nubora::data::Table q2(db1, QStringLiteral("q2"));
    q2.setTableName(QStringLiteral("reboot"));

    // A block at most every 12 s, so that each is seen before the next.
    const int blocks = std::clamp(count / 100, 2, 5);
    const auto span = std::max(Clock::duration::zero(), run.end() - from - kPeriod * 2);
    std::mt19937 random(42);
    std::vector<int> chosen;
    for (int b = 0; b < blocks && !run.over(); ++b) {
        std::this_thread::sleep_until(from + span * b / blocks);
        // A block needs a period to be seen before the end.
        if (Clock::now() + kPeriod * 2 > run.end())
            break;
        int i = 0;
        do
            i = int(random() % unsigned(count));
        while (std::find(chosen.begin(), chosen.end(), i) != chosen.end() && int(chosen.size()) < count);
        chosen.push_back(i);
        q2.open();
        q2.insert();
        q2.fieldByName(QStringLiteral("id")).setAsString(QStringLiteral("3"));
        q2.fieldByName(QStringLiteral("usuario")).setAsString(userName(i));
        q2.fieldByName(QStringLiteral("comentario")).setAsString(QStringLiteral("Cierre de caja"));
        q2.post();
        run.blockWritten(i, Clock::now());
        // Lifted once seen (or given up on after two periods), so that the
        // workstation comes back.
        if (!run.waitReached(i, Clock::now() + kPeriod * 2))
            std::fprintf(stderr, "workstations: the block of %s was not seen; its last step: %s\n",
                         userName(i).toStdString().c_str(), run.lastDoing(i).c_str());
        bench::run(raw, "DELETE FROM reboot WHERE usuario = '" + userName(i).toStdString() + "'");
        run.lifted(i);
    }
    mysql_close(raw);
}

// ---- one count --------------------------------------------------------------------

struct Result {
    int workstations = 0;
    size_t tickCount = 0, searchCount = 0;
    double tick50 = 0, tick99 = 0, search50 = 0, search99 = 0, signIn50 = 0, signIn99 = 0;
    double statementsPerSecond = 0;
    long long signIns = 0, saves = 0;
    int blocks = 0, reached = 0;
    double longestWait = 0;
};

std::vector<std::string> searchWords(MYSQL* raw)
{
    std::vector<std::string> words;
    MYSQL_RES* result = bench::storeResult(raw, "SELECT descripcion FROM productos ORDER BY id LIMIT 500");
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const std::string text = row[0] ? row[0] : "";
        // The start of the first word of four letters or more, in lower case.
        size_t start = 0;
        while (start < text.size()) {
            size_t stop = text.find(' ', start);
            if (stop == std::string::npos)
                stop = text.size();
            if (stop - start >= 4) {
                std::string word = text.substr(start, std::min<size_t>(stop - start, 3 + words.size() % 4));
                bool plain = true;
                for (char& c : word) {
                    plain = plain && (unsigned char)c < 0x80;
                    c = char(std::tolower((unsigned char)c));
                }
                if (plain)
                    words.push_back(word);
                break;
            }
            start = stop + 1;
        }
    }
    mysql_free_result(result);
    if (words.empty())
        throw std::runtime_error("the catalog has no words to search for");
    return words;
}

Result runCount(const bench::Server& server, int count, const Options& options)
{
    std::fprintf(stderr, "workstations: %d workstations: loading %d products\n", count, options.products);
    bench::createDatabase(server, options.products);
    MYSQL* raw = bench::connectRaw(server, bench::database(), "latin1", CLIENT_FOUND_ROWS);
    const QString hash = nubora::data::hashPassword(QString::fromLatin1(kPassword));
    std::string accounts = "INSERT INTO users (usuario, password, nombre, grupo) VALUES ";
    for (int i = 0; i < count; ++i)
        accounts += std::string(i ? "," : "") + "('" + userName(i).toStdString() + "', '" + hash.toStdString() +
                    "', 'Caja', 'Admin')";
    bench::run(raw, accounts);
    if (options.history > 0)
        bench::run(raw, "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                        "SELECT CONCAT('caja', LPAD(seq % " +
                            std::to_string(count) +
                            " + 1, 4, '0')), "
                            "CURDATE() - INTERVAL 1 + seq DIV 2000 DAY, '08:00:00', "
                            "CURDATE() - INTERVAL 1 + seq DIV 2000 DAY, '17:00:00', "
                            "CONCAT('caja-', LPAD(seq % " +
                            std::to_string(count) +
                            " + 1, 4, '0')), '10.1.0.1', 'NO' "
                            "FROM seq_0_to_" +
                            std::to_string(options.history - 1));
    const std::vector<std::string> words = searchWords(raw);

    const bench::Account account{
        QString::fromStdString(server.host),     QString::number(server.port),
        QString::fromLatin1(bench::database()),  QString::fromStdString(server.user),
        QString::fromStdString(server.password), QString::fromLocal8Bit(options.trusted.c_str())};
    const auto start = Clock::now();
    const auto ramp = std::chrono::milliseconds(std::clamp(count * 20, 2000, 30000));
    Run run(account, words);

    std::fprintf(stderr, "workstations: %d workstations: signing in over %.0f s, then measuring %d s\n", count,
                 Ms(ramp).count() / 1000, options.seconds);
    std::vector<std::thread> threads;
    threads.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        threads.emplace_back(Typist(run, i, start + ramp * i / count));

    // Once every workstation is at work, and one more period for their
    // checks to take their pace. The sign-ins may take longer than the ramp
    // (see Run::connectSlot): two minutes more, and a tenth of a second a
    // workstation.
    const auto atWorkBy = start + ramp + std::chrono::seconds(120) + std::chrono::milliseconds(100) * count;
    while (run.working.load() < count && Clock::now() < atWorkBy && run.failure().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (run.working.load() == count)
        std::fprintf(stderr, "workstations: %d workstations: all at work %.1f s after the first sign-in\n", count,
                     Ms(Clock::now() - start).count() / 1000);
    if (run.working.load() < count && run.failure().empty())
        run.fail("only " + std::to_string(run.working.load()) + " of " + std::to_string(count) +
                 " workstations at work " + std::to_string(int(Ms(atWorkBy - start).count() / 1000)) +
                 " s after the first sign-in");
    if (!run.failure().empty()) {
        // Nothing to measure: every workstation signs out now.
        run.measure(Clock::now(), Clock::now());
        for (std::thread& t : threads)
            t.join();
        mysql_close(raw);
        throw std::runtime_error(run.failure());
    }
    const auto measureFrom = Clock::now() + kPeriod;
    const auto end = measureFrom + std::chrono::seconds(options.seconds);
    run.measure(measureFrom, end);
    std::this_thread::sleep_until(measureFrom);
    const long long before = questions(raw);
    std::thread blocker([&] {
        try {
            blockSome(run, count, measureFrom, server);
        } catch (const std::exception& e) {
            run.fail(std::string("blocking: ") + e.what());
        }
    });
    std::this_thread::sleep_until(end);
    const long long after = questions(raw);
    blocker.join();
    for (std::thread& t : threads)
        t.join();
    const std::string failure = run.failure();
    const std::string stillIn = scalar(raw, "SELECT COUNT(*) FROM log WHERE estado = 'SI'");
    mysql_close(raw);
    if (!failure.empty())
        throw std::runtime_error(failure);
    if (stillIn != "0")
        throw std::runtime_error(stillIn + " login records were left open");

    Result r;
    r.workstations = count;
    r.tickCount = run.ticks.size();
    r.searchCount = run.searches.size();
    r.tick50 = percentile(run.ticks, 0.5);
    r.tick99 = percentile(run.ticks, 0.99);
    r.search50 = percentile(run.searches, 0.5);
    r.search99 = percentile(run.searches, 0.99);
    r.signIn50 = percentile(run.signIns, 0.5);
    r.signIn99 = percentile(run.signIns, 0.99);
    r.statementsPerSecond = double(after - before - 1) / options.seconds;
    r.signIns = run.signInCount;
    r.saves = run.saves;
    for (const Block& b : run.blocks()) {
        ++r.blocks;
        if (!b.reached)
            continue;
        const double wait = Ms(b.seen - b.written).count();
        r.longestWait = std::max(r.longestWait, wait);
        // Within one period of the timer, counted from the check that found it.
        if (b.seen - b.written <= kPeriod)
            ++r.reached;
    }
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        Options options = parse(argc, argv);
        const bench::Server server = bench::serverFromEnvironment();
        requireLoopback(server.host);
        if (options.verified) {
            const char* ca = std::getenv("NUBORA_TEST_CA");
            if (!ca || !*ca)
                throw std::invalid_argument("--verified needs the server's certificate in NUBORA_TEST_CA");
            options.trusted = ca;
        }
        const int most = *std::max_element(options.counts.begin(), options.counts.end());
        raiseFileLimit(most + 10);
        mysql_library_init(0, nullptr, nullptr);

        std::vector<Result> results;
        for (int count : options.counts) {
            results.push_back(runCount(server, count, options));
            const Result& r = results.back();
            std::fprintf(stderr,
                         "workstations: %d: check %.1f/%.1f ms (%zu), search %.1f/%.1f ms (%zu), %.0f statements/s, "
                         "%d/%d blocks in time\n",
                         count, r.tick50, r.tick99, r.tickCount, r.search50, r.search99, r.searchCount,
                         r.statementsPerSecond, r.reached, r.blocks);
        }
        std::printf("%d products, %d earlier login records, %d s measured a count; times in ms, median / "
                    "99th percentile\n\n",
                    options.products, options.history, options.seconds);
        std::printf("| workstations | check (every 10 s) | search (a keystroke) | sign-in | statements/s | "
                    "checks | searches | saves | blocks in one period | longest wait for a block |\n");
        std::printf("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n");
        bool late = false;
        for (const Result& r : results) {
            std::printf(
                "| %d | %.1f / %.1f | %.1f / %.1f | %.0f / %.0f | %.0f | %zu | %zu | %lld | %d of %d | %.1f s |\n",
                r.workstations, r.tick50, r.tick99, r.search50, r.search99, r.signIn50, r.signIn99,
                r.statementsPerSecond, r.tickCount, r.searchCount, r.saves, r.reached, r.blocks, r.longestWait / 1000);
            late = late || r.reached != r.blocks;
        }
        if (late) {
            std::fprintf(stderr, "workstations: a block did not reach its workstation within one period\n");
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "workstations: %s\n", e.what());
        return 1;
    }
    return 0;
}
