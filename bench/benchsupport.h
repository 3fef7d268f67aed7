// What nubora's benchmarks share: the server and the account from the
// environment, the catalog database they measure against, the bare C API
// side they are compared with, and a console output that ends with a summary.
//
// The server and the account come from NUBORA_TEST_HOST, NUBORA_TEST_PORT,
// NUBORA_TEST_USER and NUBORA_TEST_PASSWORD (tools/bench and tools/test set
// them); NUBORA_BENCH_ROWS is the catalog's size (100000 unless set).
// NUBORA_TEST_SHAPE gives the database the shape of a shop's tables, as it
// does a test's (tests/support/testdb.h: nubora's own schema unless set,
// "keyless" a shop's database without keys on users and log).
#pragma once

#include <QSqlDatabase>

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nubora::data {
class Connection;
}

namespace nubora::bench {

// The database every benchmark makes afresh: nbt_bench, or in another
// shape than nubora's nbt_bench_<shape> (a catalog kept for one shape is
// never taken for another's).
const char* database();

struct Server {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
};

// Throws when a variable is missing, naming it.
Server serverFromEnvironment();

// NUBORA_BENCH_ROWS, 100000 unless set; below 'atLeast' throws.
int catalogSize(int atLeast = 1);

// A session of the C API; options as Connection::open sets them unless told
// (TCP, TLS whenever the server offers it, its timeouts).
MYSQL* connectRaw(const Server& server, const char* database, const char* charset, unsigned long flags);

// The session's TLS cipher, empty on a plain session.
inline constexpr const char* kCipherStatement = "SHOW SESSION STATUS LIKE 'Ssl_cipher'";
std::string sessionCipher(MYSQL* m);

// Runs a statement, or a script of several on a CLIENT_MULTI_STATEMENTS
// session, dropping every result.
void run(MYSQL* m, std::string_view sql);

// The tables of the run's shape (NUBORA_TEST_SHAPE): data/schema.sql
// unless set.
std::string readSchema();

// database() afresh (latin1): the schema, the companies and suppliers, and
// 'products' products of the catalog generator.
void createDatabase(const Server& server, int products);

// With NUBORA_BENCH_KEEP=1 (tools/bench all), whether database() already
// holds a whole catalog of 'products' products, so that the programs of one
// run share one load. Benchmarks change no product.
bool catalogKept(const Server& server, int products);

// nubora's connection to database(), open.
std::unique_ptr<data::Connection> openConnection(const Server& server);

// The catalog a benchmark program measures, and its two sessions to it.
struct Catalog {
    int products = 0;
    MYSQL* raw = nullptr;                         // the C API's: latin1, found rows
    std::unique_ptr<data::Connection> connection; // nubora's
    std::string cipher;                           // both sessions', empty when plain

    // Makes database() afresh with catalogSize(atLeast) products (unless
    // catalogKept), saying so on standard error after "<program>: ", and
    // opens both sessions; throws unless both are encrypted alike or both
    // plain.
    void load(const char* program, int atLeast);
    void close();
};

// Qt's session to database() through its QMYSQL driver, the connection named
// 'name' (opened once, then reused), as a Qt developer tunes one: numbers
// read as the server's text (QSql::HighPrecision; by default a DECIMAL goes
// through a double, which costs a conversion and turns "7.000" into "7"),
// and encrypted when the other sessions are ('cipher', Catalog::cipher):
// its driver asks for TLS only with one of its SSL options, here the
// server's own certificate (NUBORA_TEST_CA). Throws unless its cipher is
// 'cipher'.
QSqlDatabase qtDatabase(const char* name, const std::string& cipher);

// The stored result of 'sql'; the caller frees it.
MYSQL_RES* storeResult(MYSQL* m, std::string_view sql);

// Touches every value of every row, as a grid showing them all would.
std::uint64_t walk(MYSQL_RES* result);

// The peers of a benchmark (the bare C API, Qt's SQL classes) measured in
// the same iterations as nubora's step, so that the server's and the
// machine's ups and downs reach every side alike: each iteration runs every
// step, nubora's at each place in turn (first, after the first peer, ...;
// in pairs of iterations, so that with a text and its twin in turn each side
// runs either first as often), and the peers run while the library's timer
// is paused, on clocks of their own. Each peer's time and CPU time an
// iteration go to the counters "<name>_ms" and "<name>_cpu_ms".
class Peers {
public:
    Peers(benchmark::State& state, std::vector<std::string> names);

    void iterate(const std::function<void()>& mine, const std::vector<std::function<void()>>& peers);
    void report();

private:
    benchmark::State& state_;
    std::vector<std::string> names_;
    std::vector<double> wall_, cpu_; // seconds
    std::uint64_t iterations_ = 0;
};

// The C API's side alone: counters raw_ms and raw_cpu_ms.
inline constexpr const char* kRawTime = "raw_ms";
inline constexpr const char* kRawCpu = "raw_cpu_ms";
class RawSide {
public:
    explicit RawSide(benchmark::State& state) : peers_(state, {"raw"}) {}
    template <typename Mine, typename Raw>
    void iterate(Mine&& mine, Raw&& raw)
    {
        peers_.iterate(mine, {raw});
    }
    void report() { peers_.report(); }

private:
    Peers peers_;
};

// The thread's CPU time in seconds.
double threadCpu();

// Resident memory of the process now, and its peak since resetPeakResident(), in bytes.
std::size_t residentBytes();
std::size_t peakResidentBytes();
void resetPeakResident();

// Stops the benchmark on the first of the boxes a window showed (recorded
// by a box sink), "<what>: <its text>", and forgets them; false when none.
bool skipOnBox(benchmark::State& state, std::vector<std::string>& boxes, const char* what);

// Windows offscreen unless QT_QPA_PLATFORM says otherwise; before the
// QApplication.
void offscreenUnlessSet();

// From this many products on, a benchmark whose step takes seconds
// measures several steps, not the one or two that one second holds.
constexpr int kLargeCatalog = 500000;

// Runs what a command left for the event loop to call (a grid's scroll to
// its row), as the event loop would before its next paint; paints nothing.
// A measured command ends with it, so that its whole cost is measured.
void runQueuedCalls();

// Stops the benchmark on a wrong result; the program then exits with 1.
void skip(benchmark::State& state, const char* why);
bool anyWrongResult();

// The console reporter, keeping each benchmark's repetitions and its medians
// for the summary. Every program runs each benchmark kRepetitions times
// unless --benchmark_repetitions says otherwise (runBenchmarks), and a
// summary gives the median of the repetitions with their range.
inline constexpr int kRepetitions = 5;

class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    // One repetition: its time and CPU time in milliseconds, its counters.
    struct Sample {
        double real = 0;
        double cpu = 0;
        std::map<std::string, double> counters;
    };
    struct Time {
        double real = 0; // the median's, or the one run's, in 'unit'
        double cpu = 0;
        benchmark::TimeUnit unit = benchmark::kNanosecond;
        bool median = false;
        std::map<std::string, double> counters;
        std::vector<Sample> repetitions;
    };
    std::map<std::string, Time> times;

    void ReportRuns(const std::vector<Run>& reports) override;
    const Time* find(const std::string& name) const;
};

// The median of values and their range; n = 0 when there are none.
struct Spread {
    double median = 0;
    double low = 0;
    double high = 0;
    std::size_t n = 0;
};
Spread spreadOf(std::vector<double> values);

// A repetition's quantity: "real" and "cpu" its own times (ms), any other
// name one of its counters (0 when it has none).
double quantity(const SummaryReporter::Sample& sample, const std::string& name);
// Over the repetitions: a quantity, and the ratio of two in each repetition.
Spread spreadOf(const SummaryReporter::Time& time, const std::string& name);
Spread ratioOf(const SummaryReporter::Time& time, const std::string& numerator, const std::string& denominator);

// "1.23x (1.20-1.26)", or "1.23x" from one repetition.
std::string formatRatio(const Spread& ratio);

// "  <what> 1.23 ms vs <peer> 1.00 ms: 1.23x (1.20-1.26) the time, 1.10x
// (1.05-1.12) the CPU time, medians of 5": the benchmark's own time against
// its peer's counters (<peer>_ms, <peer>_cpu_ms), each ratio taken within a
// repetition. 'time' and 'cpu' name other quantities of the benchmark as its
// side ("search_ms", "search_cpu_ms").
void printRatio(const std::string& what, const SummaryReporter::Time& mine, const std::string& peer = "raw",
                const std::string& time = "real", const std::string& cpu = "cpu");

// Whether a command-line argument starts with 'prefix'; whether the last
// 'flag'=value names one of 'values'.
bool hasFlag(int argc, char** argv, const char* prefix);
bool flagIs(int argc, char** argv, const char* flag, std::initializer_list<const char*> values);

// A benchmark program's run: takes the library's flags, calls 'prepare'
// (load the catalog, connect), runs the benchmarks the command line selects,
// with 'summary' after the console output (the summary goes with the
// console format only), then 'release'. A failure is printed after
// "<program>: "; the status is 1 then or after a wrong result, 2 for an
// unknown argument.
int runBenchmarks(const char* program, int argc, char** argv, const std::function<void()>& prepare,
                  const std::function<void(const SummaryReporter&)>& summary, const std::function<void()>& release);

} // namespace nubora::bench
