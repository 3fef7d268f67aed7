/*
 * Prepares the databases and sessions that benchmarks compare, times peer implementations beside
 * the benchmarked code, and condenses repeated runs into medians and ratios. Server settings come
 * from the environment, and the raw C API, data-layer and Qt sessions must report the same cipher
 * before their timings are compared. Peer times are kept outside the library's clock and published
 * as counters; the reporter collects these per repetition, and the ratio functions read them back
 * by name. The runner parses flags, calls the prepare callback, runs the benchmarks, then hands
 * the collected times to the summary and releases resources. A file-wide flag for wrong results
 * turns an otherwise successful run into exit code 1.
 */
#include "benchsupport.h"

#include "catalog_gen.h"
#include "connection.h"
#include "field.h"
#include "query.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QEvent>
#include <QSqlError>
#include <QSqlQuery>
#include <QtGlobal>

#include <ctime>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <stdexcept>

namespace nubora::bench {

namespace {

bool wrongResult = false; // a benchmark found nubora showing the wrong rows

// An empty value counts as unset, so a variable that is present but blank throws here too.
std::string requireEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: run the benchmark with tools/bench");
    return value;
}

} // namespace

Server serverFromEnvironment()
{
    Server server;
    server.host = requireEnv("NUBORA_TEST_HOST");
    server.port = unsigned(std::stoul(requireEnv("NUBORA_TEST_PORT")));
    server.user = requireEnv("NUBORA_TEST_USER");
    server.password = requireEnv("NUBORA_TEST_PASSWORD");
    return server;
}

// An unset or empty variable gives 100000; only a value that is set is compared with atLeast. Text
// that does not start with a number makes std::stoi throw.
int catalogSize(int atLeast)
{
    const char* value = std::getenv("NUBORA_BENCH_ROWS");
    if (value == nullptr || *value == '\0')
        return 100000;
    const int rows = std::stoi(value);
    if (rows < atLeast)
        throw std::runtime_error("NUBORA_BENCH_ROWS must be at least " + std::to_string(atLeast));
    return rows;
}

// Returns an open handle that the caller must close with mysql_close. A null database connects
// without selecting one, which createDatabase needs because its database may not exist yet.
MYSQL* connectRaw(const Server& server, const char* database, const char* charset, unsigned long flags)
{
    MYSQL* m = mysql_init(nullptr);
    if (m == nullptr)
        throw std::runtime_error("mysql_init failed");
    mysql_options(m, MYSQL_SET_CHARSET_NAME, charset);
    // The waits the data layer's session has (Connection), so that both
    // sides read the server's packets alike.
    const unsigned connectTimeout = 15, readTimeout = 20, writeTimeout = 20;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
    mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // TCP, and TLS whenever the server offers it, as nubora's session: an
    // encrypted session costs both ends more for every byte it carries.
    const unsigned tcp = MYSQL_PROTOCOL_TCP;
    // Without an explicit protocol, the client library on Unix takes the host name localhost to
    // mean a Unix socket and ignores the port.
    mysql_options(m, MYSQL_OPT_PROTOCOL, &tcp);
    mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
    if (mysql_real_connect(m, server.host.c_str(), server.user.c_str(), server.password.c_str(), database, server.port,
                           nullptr, flags) == nullptr) {
        // The error text belongs to the handle, so it is copied before mysql_close frees it.
        const std::string error = mysql_error(m);
        mysql_close(m);
        throw std::runtime_error("connect to " + server.host + ":" + std::to_string(server.port) + " failed: " + error);
    }
    return m;
}

// Runs one statement, or a script if the session was opened with CLIENT_MULTI_STATEMENTS, and
// discards any rows. Undrained results would make the next command on this session fail as out of
// sync.
void run(MYSQL* m, std::string_view sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throw std::runtime_error(std::string(mysql_error(m)) + "\n  in: " + std::string(sql.substr(0, 200)));
    // A script of several statements: drain every result.
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(m))
            mysql_free_result(result);
        // mysql_next_result gives 0 when another result follows, -1 when there is none, and a
        // positive number when a later statement failed. Such a failure shows up here and not in
        // mysql_real_query, which reports on the first statement.
        const int next = mysql_next_result(m);
        if (next == -1)
            break;
        if (next > 0)
            throw std::runtime_error(std::string(mysql_error(m)) + "\n  in a script");
    }
}

// The name is built once and kept in a static, so the returned pointer stays valid for later
// calls. The shape "nubora" gives nbt_bench; a shape called x would give nbt_bench_x.
const char* database()
{
    static const std::string name =
        test::testShape() == "nubora" ? std::string("nbt_bench") : "nbt_bench_" + test::testShape();
    return name.c_str();
}

std::string readSchema() { return test::shapeScript(test::testShape()); }

// Rebuilds the benchmark database from nothing: whatever the database of that name held is
// dropped. The order matters, since the schema must exist before the reference rows, and those are
// loaded ahead of the products.
void createDatabase(const Server& server, int products)
{
    MYSQL* m = connectRaw(server, nullptr, "utf8mb4", CLIENT_MULTI_STATEMENTS);
    try {
        run(m, std::string("DROP DATABASE IF EXISTS ") + database());
        run(m, std::string("CREATE DATABASE ") + database() + " CHARACTER SET latin1");
        if (mysql_select_db(m, database()) != 0)
            throw std::runtime_error(mysql_error(m));
        run(m, readSchema());
        for (const std::string& statement : catalogReferencesSql())
            run(m, statement);
        forEachCatalogInsert(products, 1, 1000, [m](const std::string& statement) { run(m, statement); });
    } catch (...) {
        // The handle is a plain pointer, so it is closed here before the exception travels on.
        mysql_close(m);
        throw;
    }
    mysql_close(m);
}

std::unique_ptr<data::Connection> openConnection(const Server& server)
{
    auto connection = std::make_unique<data::Connection>();
    connection->setHost(QString::fromStdString(server.host));
    connection->setPort(QString::number(server.port));
    connection->setDatabase(QString::fromLatin1(database()));
    connection->setLogin(QString::fromStdString(server.user));
    connection->setPassword(QString::fromStdString(server.password));
    connection->open();
    return connection;
}

// Tells whether an earlier load can be reused. A failed connection or query also gives false,
// which makes load rebuild the database instead of stopping.
bool catalogKept(const Server& server, int products)
{
    const char* keep = std::getenv("NUBORA_BENCH_KEEP");
    if (keep == nullptr || std::strcmp(keep, "1") != 0)
        return false;
    MYSQL* m = mysql_init(nullptr);
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
    bool kept = false;
    if (mysql_real_connect(m, server.host.c_str(), server.user.c_str(), server.password.c_str(), database(),
                           server.port, nullptr, 0) != nullptr &&
        mysql_query(m, "SELECT (SELECT COUNT(*) FROM productos), (SELECT COUNT(*) FROM empresas)") == 0) {
        if (MYSQL_RES* result = mysql_store_result(m)) {
            MYSQL_ROW row = mysql_fetch_row(result);
            // The product count must match exactly: a database holding 100000 products is rebuilt
            // when 50000 are asked for. The check goes by counts alone and does not compare the
            // rows' contents.
            kept = row != nullptr && row[0] != nullptr && row[1] != nullptr && std::stol(row[0]) == products &&
                   std::stol(row[1]) > 0;
            mysql_free_result(result);
        }
    }
    mysql_close(m);
    return kept;
}

// Both sessions are opened after the database is known to be there, because createDatabase drops
// and recreates it. They stay open until close is called.
void Catalog::load(const char* program, int atLeast)
{
    const Server server = serverFromEnvironment();
    products = catalogSize(atLeast);
    if (catalogKept(server, products)) {
        std::fprintf(stderr, "%s: %s keeps its %d products\n", program, database(), products);
    } else {
        std::fprintf(stderr, "%s: loading %d products into %s\n", program, products, database());
        createDatabase(server, products);
    }
    // CLIENT_FOUND_ROWS makes an UPDATE report the rows it matched, not just those whose values
    // changed.
    raw = connectRaw(server, database(), "latin1", CLIENT_FOUND_ROWS);
    connection = openConnection(server);
    cipher = sessionCipher(raw);
    data::Query status(*connection, QStringLiteral("status"));
    status.setSql(QString::fromLatin1(kCipherStatement));
    status.open();
    const std::string mine = status.fieldByName(QStringLiteral("Value")).asString().toStdString();
    // Encryption adds cost per byte, so timings from sessions with different ciphers would not
    // compare the same work. The load stops rather than measure them.
    if (mine != cipher)
        throw std::runtime_error("nubora's session and the C API's are not alike: cipher \"" + mine + "\" against \"" +
                                 cipher + "\"");
    std::fprintf(stderr, "%s: sessions %s\n", program,
                 cipher.empty() ? "plain (the server offers no TLS)" : ("encrypted, " + cipher).c_str());
}

// Reads the value from the second column of the first row; no row or a NULL gives an empty string,
// which load reports as a plain session.
std::string sessionCipher(MYSQL* m)
{
    MYSQL_RES* result = storeResult(m, kCipherStatement);
    MYSQL_ROW row = mysql_fetch_row(result);
    std::string cipher = row != nullptr && row[1] != nullptr ? row[1] : "";
    mysql_free_result(result);
    return cipher;
}

// Clearing raw makes a second call harmless, as reset on an empty pointer does nothing either.
void Catalog::close()
{
    connection.reset();
    if (raw != nullptr)
        mysql_close(raw);
    raw = nullptr;
}

// Opens Qt's session on first use under this connection name and returns the registered one
// afterwards. The cipher is checked when the session is first opened; a later call returns before
// that check.
QSqlDatabase qtDatabase(const char* name, const std::string& cipher)
{
    const QString connection = QString::fromLatin1(name);
    if (QSqlDatabase::contains(connection))
        return QSqlDatabase::database(connection);
    const Server server = serverFromEnvironment();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connection);
    db.setHostName(QString::fromStdString(server.host));
    db.setPort(int(server.port));
    db.setUserName(QString::fromStdString(server.user));
    db.setPassword(QString::fromStdString(server.password));
    db.setDatabaseName(QString::fromLatin1(database()));
    // High precision makes Qt hand over decimal values as strings instead of rounding them to
    // double.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!cipher.empty()) {
        const char* ca = std::getenv("NUBORA_TEST_CA");
        if (ca == nullptr || *ca == '\0')
            throw std::runtime_error("NUBORA_TEST_CA is not set: Qt's session cannot be encrypted as the others are");
        db.setConnectOptions(QStringLiteral("SSL_CA=") + QString::fromLocal8Bit(ca));
    }
    if (!db.open())
        throw std::runtime_error("Qt's QMYSQL connection failed: " + db.lastError().text().toStdString());
    QSqlQuery status(db);
    if (!status.exec(QString::fromLatin1(kCipherStatement)) || !status.next() ||
        status.value(1).toString().toStdString() != cipher)
        throw std::runtime_error("Qt's session is not encrypted as nubora's is: \"" +
                                 status.value(1).toString().toStdString() + "\"");
    return db;
}

// For statements that return a result set: a null result is treated as an error. The whole set is
// buffered in the client, and the caller frees it with mysql_free_result.
MYSQL_RES* storeResult(MYSQL* m, std::string_view sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throw std::runtime_error(mysql_error(m));
    MYSQL_RES* result = mysql_store_result(m);
    if (result == nullptr)
        throw std::runtime_error(mysql_error(m));
    return result;
}

// Reads every cell's length and first byte, so that fetching the rows does real work, and returns
// the sum for the caller to use. A row holding "AB" and NULL adds 2 + 65 + 0 = 67. The result is
// not freed here.
std::uint64_t walk(MYSQL_RES* result)
{
    const unsigned columns = mysql_num_fields(result);
    std::uint64_t sum = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c) {
            sum += lengths[c];
            // A NULL cell has a null pointer and an empty string has no first byte to count, so
            // both are left out. The cast keeps bytes from 0x80 up positive where char is signed:
            // 0xE9 adds 233, not -23.
            if (row[c] != nullptr && lengths[c] > 0)
                sum += static_cast<unsigned char>(row[c][0]);
        }
    }
    return sum;
}

// The sizes are taken from names_ because names has been moved from by then. Members are
// initialised in declaration order, so names_ must be declared before wall_ and cpu_.
Peers::Peers(benchmark::State& state, std::vector<std::string> names)
    : state_(state), names_(std::move(names)), wall_(names_.size()), cpu_(names_.size())
{
}

// Runs the measured code once and each peer once. The peers must come in the order of the names
// given to the constructor, and be no more than those, because index i selects both the name and
// the totals.
void Peers::iterate(const std::function<void()>& mine, const std::vector<std::function<void()>>& peers)
{
    // Moves the measured code's turn after every two iterations. With one peer, iterations 0 and 1
    // give place 0, so mine runs first; 2 and 3 give place 1, so it runs after the peer; 4 starts
    // again at 0.
    const std::size_t place = iterations_++ / 2 % (peers.size() + 1);
    // The loop has one step more than there are peers, so that mine can also come last; the break
    // then keeps that extra step from indexing past the end.
    for (std::size_t i = 0; i <= peers.size(); ++i) {
        if (i == place)
            mine();
        if (i == peers.size())
            break;
        // Peers run with the library's clock stopped, so the benchmark's own time covers mine
        // alone. Their wall and CPU time are added up by hand instead.
        state_.PauseTiming();
        const auto wall = std::chrono::steady_clock::now();
        const double cpu = threadCpu();
        peers[i]();
        wall_[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        cpu_[i] += threadCpu() - cpu;
        state_.ResumeTiming();
    }
}

// The totals are in seconds over all iterations; kAvgIterations has the library divide them by the
// iteration count. A total of 0.5 s over 100 iterations becomes 5 ms. printRatio looks the
// counters up by these two suffixes.
void Peers::report()
{
    using benchmark::Counter;
    for (std::size_t i = 0; i < names_.size(); ++i) {
        state_.counters[names_[i] + "_ms"] = Counter(wall_[i] * 1e3, Counter::kAvgIterations);
        state_.counters[names_[i] + "_cpu_ms"] = Counter(cpu_[i] * 1e3, Counter::kAvgIterations);
    }
}

// Seconds of CPU time used by the calling thread. Work that a peer hands to other threads is not
// included.
double threadCpu()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

namespace {
// Finds the line that starts with the key, skips the key and its colon, and turns kB into bytes:
// "VmRSS: 1234 kB" gives 1234 * 1024 = 1263616. Returns 0 if the file cannot be read or has no
// such line.
std::size_t statusKb(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t length = std::strlen(key);
    while (std::getline(in, line))
        if (line.compare(0, length, key) == 0)
            return std::stoul(line.substr(length + 1)) * 1024;
    return 0;
}
} // namespace

std::size_t residentBytes() { return statusKb("VmRSS"); }
std::size_t peakResidentBytes() { return statusKb("VmHWM"); }

// Writing 5 to clear_refs makes Linux set the peak (VmHWM) back to the current resident size, so a
// later peakResidentBytes covers what came after this call.
void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// Marks the whole run as failed as well as this benchmark, so runBenchmarks returns 1 even when
// the others succeed. The text must outlive the call.
void skip(benchmark::State& state, const char* why)
{
    wrongResult = true;
    state.SkipWithError(why);
}

bool anyWrongResult() { return wrongResult; }

// Returns true if a message was waiting, in which case the benchmark is marked as failed with the
// first one and should end. The list is emptied so that the same messages do not also fail the
// next benchmark.
bool skipOnBox(benchmark::State& state, std::vector<std::string>& boxes, const char* what)
{
    static std::string why; // the library keeps the text's address
    if (boxes.empty())
        return false;
    why = std::string(what) + ": " + boxes.front();
    boxes.clear();
    skip(state, why.c_str());
    return true;
}

// Must run before the Qt application object is constructed, because the platform plugin is chosen
// then.
void offscreenUnlessSet()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Delivers the queued signal and slot calls waiting in this thread, for every receiver, and leaves
// other posted events in the queue.
void runQueuedCalls() { QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall); }

// ---- the summary --------------------------------------------------------

void SummaryReporter::ReportRuns(const std::vector<Run>& reports)
{
    for (const Run& run : reports) {
        // Failed runs are kept out of the collected times, but the base class still receives the
        // full list and prints them.
        if (run.error_occurred)
            continue;
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.run_type == Run::RT_Aggregate && !median)
            continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        // The key is the function name plus its arguments, without the aggregate's suffix, so the
        // repetitions and their median land in the same entry.
        Time& t = times[name];
        std::map<std::string, double> counters;
        for (const auto& [counter, value] : run.counters)
            counters[counter] = value.value;
        if (!median) {
            // Samples are stored in milliseconds whatever unit the benchmark reports in, to match
            // the peers' _ms counters. For microseconds the factor is 1e3 / 1e6, so 2500 becomes
            // 2.5.
            const double toMs = 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            t.repetitions.push_back({run.GetAdjustedRealTime() * toMs, run.GetAdjustedCPUTime() * toMs, counters});
            // Once the library's median is stored, a single repetition must not overwrite it.
            // Without a median the latest repetition stands in, which covers a benchmark run just
            // once.
            if (t.median)
                continue;
        }
        t.real = run.GetAdjustedRealTime();
        t.cpu = run.GetAdjustedCPUTime();
        t.unit = run.time_unit;
        t.median = median;
        t.counters = std::move(counters);
    }
    ConsoleReporter::ReportRuns(reports);
}

const SummaryReporter::Time* SummaryReporter::find(const std::string& name) const
{
    const auto it = times.find(name);
    return it == times.end() ? nullptr : &it->second;
}

// Takes its own copy because it sorts. An even count averages the middle two: 3, 1, 2, 4 gives
// median 2.5, low 1 and high 4. Empty input returns with n at 0.
Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    spread.n = values.size();
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    spread.median = values.size() % 2 == 1 ? values[half] : (values[half - 1] + values[half]) / 2;
    spread.low = values.front();
    spread.high = values.back();
    return spread;
}

// The names "real" and "cpu" mean the benchmark's own times in milliseconds; any other name is
// looked up among the counters. A counter that is absent gives 0, which ratioOf then rejects as a
// denominator.
double quantity(const SummaryReporter::Sample& sample, const std::string& name)
{
    if (name == "real")
        return sample.real;
    if (name == "cpu")
        return sample.cpu;
    const auto it = sample.counters.find(name);
    return it == sample.counters.end() ? 0 : it->second;
}

Spread spreadOf(const SummaryReporter::Time& time, const std::string& name)
{
    std::vector<double> values;
    for (const SummaryReporter::Sample& sample : time.repetitions)
        values.push_back(quantity(sample, name));
    return spreadOf(std::move(values));
}

// Divides within each repetition and then takes the median, which differs from dividing two
// medians. Times 10, 30, 20 over 10, 15, 40 give 1, 2, 0.5, so the median is 1, while the medians
// 20 and 15 would give 1.33. Repetitions without a positive denominator are left out, so n can be
// smaller than the number of samples.
Spread ratioOf(const SummaryReporter::Time& time, const std::string& numerator, const std::string& denominator)
{
    std::vector<double> values;
    for (const SummaryReporter::Sample& sample : time.repetitions)
        if (const double below = quantity(sample, denominator); below > 0)
            values.push_back(quantity(sample, numerator) / below);
    return spreadOf(std::move(values));
}

std::string formatRatio(const Spread& ratio)
{
    char text[64];
    if (ratio.n > 1)
        std::snprintf(text, sizeof text, "%.2fx (%.2f-%.2f)", ratio.median, ratio.low, ratio.high);
    else
        std::snprintf(text, sizeof text, "%.2fx", ratio.median);
    return text;
}

// Both sides come from the same entry, since Peers::report stores a peer's times as counters of
// the benchmark it ran in. The arguments time and cpu are names that quantity understands and must
// stand for milliseconds.
void printRatio(const std::string& what, const SummaryReporter::Time& mine, const std::string& peer,
                const std::string& time, const std::string& cpu)
{
    const Spread mineTime = spreadOf(mine, time), peerTime = spreadOf(mine, peer + "_ms");
    std::printf("  %s %.2f ms vs %s %.2f ms: %s the time, %s the CPU time, %s\n", what.c_str(), mineTime.median,
                peer.c_str(), peerTime.median, formatRatio(ratioOf(mine, time, peer + "_ms")).c_str(),
                formatRatio(ratioOf(mine, cpu, peer + "_cpu_ms")).c_str(),
                mineTime.n > 1 ? ("medians of " + std::to_string(mineTime.n)).c_str() : "one run");
}

bool hasFlag(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

// Searches from the end, so the last occurrence of a repeated flag decides: with =yes followed by
// =no, asking for "no" gives true and asking for "yes" gives false.
bool flagIs(int argc, char** argv, const char* flag, std::initializer_list<const char*> values)
{
    const std::string prefix = std::string(flag) + "=";
    for (int i = argc - 1; i > 0; --i)
        if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) {
            for (const char* value : values)
                if (std::strcmp(argv[i] + prefix.size(), value) == 0)
                    return true;
            return false;
        }
    return false;
}

// Returns 0 on success, 1 after an exception or a wrong result, and 2 for an unknown argument,
// which is found before prepare does any costly loading. The summary is called for console output
// only.
int runBenchmarks(const char* program, int argc, char** argv, const std::function<void()>& prepare,
                  const std::function<void(const SummaryReporter&)>& summary, const std::function<void()>& release)
{
    // Read before Initialize takes the library's flags out of argv.
    const bool console =
        !hasFlag(argc, argv, "--benchmark_format=") || flagIs(argc, argv, "--benchmark_format", {"console"});
    // A reporter passed in by the caller does not get the library's colour and table flags
    // applied, so they are translated into options here.
    int options = benchmark::ConsoleReporter::OO_None;
    if (isatty(STDOUT_FILENO) && !flagIs(argc, argv, "--benchmark_color", {"false", "no", "0"}))
        options |= benchmark::ConsoleReporter::OO_Color;
    if (flagIs(argc, argv, "--benchmark_counters_tabular", {"true", "yes", "1"}))
        options |= benchmark::ConsoleReporter::OO_Tabular;

    // Every benchmark repeated, for a median and its spread, unless the
    // command line says how often.
    std::vector<char*> args(argv, argv + argc);
    static std::string repetitions = "--benchmark_repetitions=" + std::to_string(kRepetitions);
    // Added right after the program name, so argc must be at least 1. args holds a pointer into
    // the string, which therefore has to outlive it.
    if (!hasFlag(argc, argv, "--benchmark_repetitions="))
        args.insert(args.begin() + 1, repetitions.data());
    // Keeps the convention that argv ends in a null pointer; the count below leaves that entry
    // out.
    args.push_back(nullptr);
    argc = int(args.size()) - 1;
    argv = args.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    try {
        prepare();
        if (console) {
            SummaryReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
            benchmark::RunSpecifiedBenchmarks(&reporter);
            summary(reporter);
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        return 1;
    }
    release();
    benchmark::Shutdown();
    if (wrongResult) {
        std::fprintf(stderr, "%s: a benchmark stopped on a wrong result\n", program);
        return 1;
    }
    return 0;
}

} // namespace nubora::bench
