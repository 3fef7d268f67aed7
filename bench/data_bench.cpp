// The data layer against the bare MySQL C API, on a catalog of products.
//
// The server and the account come from NUBORA_TEST_HOST, NUBORA_TEST_PORT,
// NUBORA_TEST_USER and NUBORA_TEST_PASSWORD (tools/bench and tools/test set
// them). The run makes the database nbt_bench afresh from data/schema.sql and
// a catalog of NUBORA_BENCH_ROWS products (100000 unless set), then measures:
//   BM_RawStoreResult     SELECT * FROM productos stored, every value touched,
//                         freed: the least that opening the table can cost
//   BM_TableOpen          a Table on productos opened and closed
//   BM_TableOpenReadAll   the same, reading every value as text
//   BM_DetailFollow/K     a master moving over 1000 products while a detail of
//                         K products follows it, one row per move
//   BM_DetailFollowByCompany
//                         a master moving over the companies while a detail of
//                         every product follows it, a fifth of them per move
// and the heap a stored result holds against an open Table. A summary of the
// ratios ends the console output.
#include "catalog_gen.h"
#include "connection.h"
#include "datasource.h"
#include "query.h"
#include "table.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

using nubora::data::Connection;
using nubora::data::DataSource;
using nubora::data::Query;
using nubora::data::Table;

constexpr const char* kDatabase = "nbt_bench";
constexpr std::string_view kSelectAll = "SELECT * FROM productos";

struct Server {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;
};

std::string requireEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: run the benchmark with tools/bench");
    return value;
}

Server serverFromEnvironment()
{
    Server server;
    server.host = requireEnv("NUBORA_TEST_HOST");
    server.port = unsigned(std::stoul(requireEnv("NUBORA_TEST_PORT")));
    server.user = requireEnv("NUBORA_TEST_USER");
    server.password = requireEnv("NUBORA_TEST_PASSWORD");
    return server;
}

int catalogSize()
{
    const char* value = std::getenv("NUBORA_BENCH_ROWS");
    if (value == nullptr || *value == '\0')
        return 100000;
    const int rows = std::stoi(value);
    // The follow benchmarks walk a master of the first 1000 products.
    if (rows < 1000)
        throw std::runtime_error("NUBORA_BENCH_ROWS must be at least 1000");
    return rows;
}

// A session of the C API; options as Connection::open sets them unless told.
MYSQL* connectRaw(const Server& server, const char* database, const char* charset, unsigned long flags)
{
    MYSQL* m = mysql_init(nullptr);
    if (m == nullptr)
        throw std::runtime_error("mysql_init failed");
    mysql_options(m, MYSQL_SET_CHARSET_NAME, charset);
    const unsigned timeout = 15;
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    if (mysql_real_connect(m, server.host.c_str(), server.user.c_str(), server.password.c_str(), database,
                           server.port, nullptr, flags) == nullptr) {
        const std::string error = mysql_error(m);
        mysql_close(m);
        throw std::runtime_error("connect to " + server.host + ":" + std::to_string(server.port) +
                                 " failed: " + error);
    }
    return m;
}

void run(MYSQL* m, std::string_view sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throw std::runtime_error(std::string(mysql_error(m)) + "\n  in: " + std::string(sql.substr(0, 200)));
    // A script of several statements: drain every result.
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(m))
            mysql_free_result(result);
        const int next = mysql_next_result(m);
        if (next == -1)
            break;
        if (next > 0)
            throw std::runtime_error(std::string(mysql_error(m)) + "\n  in a script");
    }
}

std::string readSchema()
{
    const std::string path = std::string(NUBORA_SOURCE_DIR) + "/data/schema.sql";
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void createDatabase(const Server& server, int products)
{
    MYSQL* m = connectRaw(server, nullptr, "utf8mb4", CLIENT_MULTI_STATEMENTS);
    try {
        run(m, std::string("DROP DATABASE IF EXISTS ") + kDatabase);
        run(m, std::string("CREATE DATABASE ") + kDatabase + " CHARACTER SET latin1");
        if (mysql_select_db(m, kDatabase) != 0)
            throw std::runtime_error(mysql_error(m));
        run(m, readSchema());
        for (const std::string& statement : nubora::bench::catalogReferencesSql())
            run(m, statement);
        nubora::bench::forEachCatalogInsert(products, 1, 1000, [m](const std::string& statement) { run(m, statement); });
    } catch (...) {
        mysql_close(m);
        throw;
    }
    mysql_close(m);
}

// ---- what every benchmark shares ----------------------------------------

struct Memory {
    std::size_t raw = 0;     // heap held by the stored, walked result
    std::size_t table = 0;   // heap held by the open Table
};

struct Shared {
    int products = 0;
    bool failed = false;   // a benchmark found the data layer showing the wrong rows
    MYSQL* raw = nullptr;
    std::unique_ptr<Connection> connection;
    Memory memory;
};

Shared& shared()
{
    static Shared s;
    return s;
}

// Bytes the program holds on the heap, small blocks and mapped ones alike.
std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

MYSQL_RES* storeAll(MYSQL* m)
{
    if (mysql_real_query(m, kSelectAll.data(), kSelectAll.size()) != 0)
        throw std::runtime_error(mysql_error(m));
    MYSQL_RES* result = mysql_store_result(m);
    if (result == nullptr)
        throw std::runtime_error(mysql_error(m));
    return result;
}

// Touches every value of every row, as a grid showing them all would.
std::uint64_t walk(MYSQL_RES* result)
{
    const unsigned columns = mysql_num_fields(result);
    std::uint64_t sum = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c) {
            sum += lengths[c];
            if (row[c] != nullptr && lengths[c] > 0)
                sum += static_cast<unsigned char>(row[c][0]);
        }
    }
    return sum;
}

// Each side is measured once warm, so that buffers the session grows on its
// first large result count for neither.
Memory measureMemory()
{
    Shared& s = shared();
    Memory memory;

    mysql_free_result(storeAll(s.raw));
    malloc_trim(0);
    std::size_t before = heapInUse();
    MYSQL_RES* result = storeAll(s.raw);
    benchmark::DoNotOptimize(walk(result));
    memory.raw = heapInUse() - before;
    mysql_free_result(result);

    Table table(*s.connection, QStringLiteral("productos"));
    table.setTableName(QStringLiteral("productos"));
    table.open();
    table.close();
    malloc_trim(0);
    before = heapInUse();
    table.open();
    memory.table = heapInUse() - before;
    table.close();
    return memory;
}

void skip(benchmark::State& state, const char* why)
{
    shared().failed = true;
    state.SkipWithError(why);
}

void setMemoryCounters(benchmark::State& state, std::size_t bytes)
{
    const Shared& s = shared();
    state.counters["heap_bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kDefaults,
                                                      benchmark::Counter::OneK::kIs1024);
    state.counters["heap_per_row"] = double(bytes) / s.products;
    state.counters["rows"] = s.products;
}

// ---- open against the C API ---------------------------------------------

void BM_RawStoreResult(benchmark::State& state)
{
    MYSQL* m = shared().raw;
    for (auto _ : state) {
        MYSQL_RES* result = storeAll(m);
        benchmark::DoNotOptimize(walk(result));
        mysql_free_result(result);
    }
    setMemoryCounters(state, shared().memory.raw);
}
BENCHMARK(BM_RawStoreResult)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableOpen(benchmark::State& state)
{
    Table table(*shared().connection, QStringLiteral("productos"));
    table.setTableName(QStringLiteral("productos"));
    for (auto _ : state) {
        table.open();
        benchmark::DoNotOptimize(table.recordCount());
        table.close();
    }
    const Memory& memory = shared().memory;
    setMemoryCounters(state, memory.table);
    state.counters["heap_vs_raw"] = double(memory.table) / double(memory.raw);
}
BENCHMARK(BM_TableOpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TableOpenReadAll(benchmark::State& state)
{
    Table table(*shared().connection, QStringLiteral("productos"));
    table.setTableName(QStringLiteral("productos"));
    for (auto _ : state) {
        table.open();
        const int rows = table.recordCount();
        for (int row = 0; row < rows; ++row)
            for (const nubora::data::Field* field : table.fields()) {
                QString text = table.textAt(row, *field);
                benchmark::DoNotOptimize(text);
            }
        table.close();
    }
}
BENCHMARK(BM_TableOpenReadAll)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- following a master -------------------------------------------------

// Moves the master one row on, back to its first row past the last, and
// counts the rows the detail then shows.
double follow(benchmark::State& state, Query& master, nubora::data::Dataset& detail)
{
    double shown = 0;
    for (auto _ : state) {
        master.next();
        if (master.eof())
            master.first();
        shown += detail.recordCount();
    }
    state.counters["rows_per_follow"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
    return shown;
}

void BM_DetailFollow(benchmark::State& state)
{
    Connection& connection = *shared().connection;
    Query master(connection, QStringLiteral("master"));
    master.setSql(QStringLiteral("SELECT id FROM productos WHERE id <= 1000"));
    DataSource source(&master);
    Query detail(connection, QStringLiteral("detail"));
    detail.setSql(QStringLiteral("SELECT * FROM productos WHERE id <= ?"),
                  {QString::number(state.range(0))});
    detail.setMaster(&source, QStringLiteral("id=id"));
    master.open();
    detail.open();
    if (detail.recordCount() != 1) {
        skip(state, "the detail does not show the master's product");
        return;
    }
    if (follow(state, master, detail) != double(state.iterations()))
        skip(state, "the detail does not show one product for every move");
}
BENCHMARK(BM_DetailFollow)->ArgName("detail_rows")->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_DetailFollowByCompany(benchmark::State& state)
{
    Connection& connection = *shared().connection;
    Query master(connection, QStringLiteral("master"));
    master.setSql(QStringLiteral("SELECT * FROM empresas"));
    DataSource source(&master);
    Table detail(connection, QStringLiteral("detail"));
    detail.setTableName(QStringLiteral("productos"));
    detail.setMaster(&source, QStringLiteral("cve_empresa=cve_empresa"));
    master.open();
    detail.open();
    if (detail.recordCount() == 0) {
        skip(state, "the detail shows no product of the first company");
        return;
    }
    follow(state, master, detail);
}
BENCHMARK(BM_DetailFollowByCompany)->Unit(benchmark::kMicrosecond);

// ---- the summary --------------------------------------------------------

// The console reporter, keeping each benchmark's time (the median when
// repeated) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    using ConsoleReporter::ConsoleReporter;

    struct Time {
        double real = 0;
        double cpu = 0;
        benchmark::TimeUnit unit = benchmark::kNanosecond;
        bool median = false;
    };
    std::map<std::string, Time> times;

    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports) {
            if (run.error_occurred)
                continue;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median)
                continue;
            std::string name = run.run_name.function_name;
            if (!run.run_name.args.empty())
                name += "/" + run.run_name.args;
            Time& t = times[name];
            if (t.median && !median)
                continue;
            t = {run.GetAdjustedRealTime(), run.GetAdjustedCPUTime(), run.time_unit, median};
        }
        ConsoleReporter::ReportRuns(reports);
    }

    const Time* find(const std::string& name) const
    {
        const auto it = times.find(name);
        return it == times.end() ? nullptr : &it->second;
    }
};

void printSummary(const SummaryReporter& reporter)
{
    const Shared& s = shared();
    std::printf("\nSummary, %d products:\n", s.products);
    const auto* raw = reporter.find("BM_RawStoreResult");
    const auto* open = reporter.find("BM_TableOpen");
    if (raw != nullptr && open != nullptr) {
        const char* unit = benchmark::GetTimeUnitString(raw->unit);
        std::printf("  open+close %.2f %s vs raw %.2f %s: %.2fx the time (%.2fx the CPU time)%s\n", open->real,
                    unit, raw->real, unit, open->real / raw->real, open->cpu / raw->cpu,
                    raw->median ? ", medians" : "");
    }
    std::printf("  heap: Table %zu bytes (%.1f a row) vs raw %zu bytes (%.1f a row): %.3fx\n", s.memory.table,
                double(s.memory.table) / s.products, s.memory.raw, double(s.memory.raw) / s.products,
                double(s.memory.table) / double(s.memory.raw));
    for (const auto& [name, time] : reporter.times)
        if (name.rfind("BM_DetailFollow", 0) == 0)
            std::printf("  %s: %.2f %s a move\n", name.c_str(), time.real, benchmark::GetTimeUnitString(time.unit));
}

bool hasFlag(int argc, char** argv, const char* prefix)
{
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], prefix, std::strlen(prefix)) == 0)
            return true;
    return false;
}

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

} // namespace

int main(int argc, char** argv)
{
    // Read before Initialize takes the library's flags out of argv. The
    // summary goes with the console format only.
    const bool console = !hasFlag(argc, argv, "--benchmark_format=") ||
                         flagIs(argc, argv, "--benchmark_format", {"console"});
    int options = benchmark::ConsoleReporter::OO_None;
    if (isatty(STDOUT_FILENO) && !flagIs(argc, argv, "--benchmark_color", {"false", "no", "0"}))
        options |= benchmark::ConsoleReporter::OO_Color;
    if (flagIs(argc, argv, "--benchmark_counters_tabular", {"true", "yes", "1"}))
        options |= benchmark::ConsoleReporter::OO_Tabular;

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 2;

    Shared& s = shared();
    try {
        const Server server = serverFromEnvironment();
        s.products = catalogSize();
        std::fprintf(stderr, "data_bench: loading %d products into %s\n", s.products, kDatabase);
        createDatabase(server, s.products);

        s.raw = connectRaw(server, kDatabase, "latin1", CLIENT_FOUND_ROWS);
        s.connection = std::make_unique<Connection>();
        s.connection->setHost(QString::fromStdString(server.host));
        s.connection->setPort(QString::number(server.port));
        s.connection->setDatabase(QString::fromLatin1(kDatabase));
        s.connection->setLogin(QString::fromStdString(server.user));
        s.connection->setPassword(QString::fromStdString(server.password));
        s.connection->open();

        s.memory = measureMemory();

        if (console) {
            SummaryReporter reporter(static_cast<benchmark::ConsoleReporter::OutputOptions>(options));
            benchmark::RunSpecifiedBenchmarks(&reporter);
            printSummary(reporter);
        } else {
            benchmark::RunSpecifiedBenchmarks();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "data_bench: %s\n", e.what());
        return 1;
    }
    s.connection.reset();
    if (s.raw != nullptr)
        mysql_close(s.raw);
    benchmark::Shutdown();
    if (s.failed) {
        std::fprintf(stderr, "data_bench: a benchmark stopped on a wrong result\n");
        return 1;
    }
    return 0;
}
