// The data layer against the bare MySQL C API, on a catalog of products.
//
// The server and the account come from the environment (benchsupport.h:
// tools/bench and tools/test set them). The run makes the database nbt_bench afresh from data/schema.sql and
// a catalog of NUBORA_BENCH_ROWS products (100000 unless set), then measures:
//   BM_RawStoreResult     SELECT * FROM productos stored, every value touched,
//                         freed: the least that opening the table can cost
//   BM_TableOpen          a Table on productos opened and closed
//   BM_TableOpenReadAll   the same, reading every value as text
//   BM_DetailFollow/K     a master moving over 1000 products while a detail of
//                         K products follows it, one row per move
//   BM_TableDetailFollow/F
//                         the same with a Table of every product as the
//                         detail, reading missing rows (F=1) or not
//   BM_DetailFollowByCompany
//                         a master moving over the companies while a detail of
//                         every product follows it, a fifth of them per move
//   BM_EditStart          an edit of a product started and dropped
// and the heap a stored result holds against an open Table. A summary of the
// ratios ends the console output.
#include "benchsupport.h"
#include "connection.h"
#include "datasource.h"
#include "query.h"
#include "table.h"

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace {

using nubora::bench::skip;
using nubora::bench::SummaryReporter;
using nubora::bench::walk;
using nubora::data::Connection;
using nubora::data::DataSource;
using nubora::data::Query;
using nubora::data::Table;

constexpr std::string_view kSelectAll = "SELECT * FROM productos";

// ---- what every benchmark shares ----------------------------------------

struct Memory {
    std::size_t raw = 0;     // heap held by the stored, walked result
    std::size_t table = 0;   // heap held by the open Table
};

struct Shared : nubora::bench::Catalog {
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

MYSQL_RES* storeAll(MYSQL* m) { return nubora::bench::storeResult(m, kSelectAll); }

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

// The inventory window's t1: a Table of every product following a master
// of the first 1000, one row per move, reading missing rows or not. Every
// product is there, so neither sends a statement.
void BM_TableDetailFollow(benchmark::State& state)
{
    Connection& connection = *shared().connection;
    Query master(connection, QStringLiteral("master"));
    master.setSql(QStringLiteral("SELECT id FROM productos WHERE id <= 1000"));
    DataSource source(&master);
    Table detail(connection, QStringLiteral("detail"));
    detail.setTableName(QStringLiteral("productos"));
    detail.setMaster(&source, QStringLiteral("id=id"));
    detail.setFetchMissingRows(state.range(0) != 0);
    master.open();
    detail.open();
    if (detail.recordCount() != 1) {
        skip(state, "the detail does not show the master's product");
        return;
    }
    if (follow(state, master, detail) != double(state.iterations()))
        skip(state, "the detail does not show one product for every move");
}
BENCHMARK(BM_TableDetailFollow)->ArgName("fetch_missing")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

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

// ---- editing -------------------------------------------------------------

// An edit of the current product started and dropped, moving one row on
// each time.
void BM_EditStart(benchmark::State& state)
{
    Table table(*shared().connection, QStringLiteral("productos"));
    table.setTableName(QStringLiteral("productos"));
    table.open();
    for (auto _ : state) {
        table.edit();
        table.cancel();
        table.next();
        if (table.eof())
            table.first();
    }
}
BENCHMARK(BM_EditStart)->Unit(benchmark::kMicrosecond);

// ---- the summary --------------------------------------------------------

void printSummary(const SummaryReporter& reporter)
{
    const Shared& s = shared();
    std::printf("\nSummary, %d products:\n", s.products);
    const auto* raw = reporter.find("BM_RawStoreResult");
    const auto* open = reporter.find("BM_TableOpen");
    if (raw != nullptr && open != nullptr)
        nubora::bench::printRatio("open+close", *open, *raw);
    std::printf("  heap: Table %zu bytes (%.1f a row) vs raw %zu bytes (%.1f a row): %.3fx\n", s.memory.table,
                double(s.memory.table) / s.products, s.memory.raw, double(s.memory.raw) / s.products,
                double(s.memory.table) / double(s.memory.raw));
    for (const auto& [name, time] : reporter.times)
        if (name.rfind("BM_DetailFollow", 0) == 0 || name.rfind("BM_TableDetailFollow", 0) == 0)
            std::printf("  %s: %.2f %s a move\n", name.c_str(), time.real, benchmark::GetTimeUnitString(time.unit));
}

} // namespace

int main(int argc, char** argv)
{
    namespace bench = nubora::bench;
    Shared& s = shared();
    return bench::runBenchmarks(
        "data_bench", argc, argv,
        [&s] {
            // The follow benchmarks walk a master of the first 1000 products.
            s.load("data_bench", 1000);
            s.memory = measureMemory();
        },
        printSummary, [&s] { s.close(); });
}
