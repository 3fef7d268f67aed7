// The data layer against the bare MySQL C API and Qt's own SQL classes
// (the QMYSQL driver), on a catalog of products.
//
// The server and the account come from the environment (benchsupport.h:
// tools/bench and tools/test set them). The run makes the database nbt_bench
// afresh from data/schema.sql and a catalog of NUBORA_BENCH_ROWS products
// (100000 unless set), then measures, each beside its peers in the same
// iterations (counters <peer>_ms and <peer>_cpu_ms; benchsupport.h, Peers):
//   BM_Open               a Table on productos opened and closed, no value
//                         read; raw: SELECT * FROM productos stored and freed;
//                         qt_query: the same, forward only, every row stepped
//   BM_ReadAllText        the same, every value read as a QString (textAt);
//                         raw: every value made a QString from its bytes;
//                         qt_query, qt_query_model, qt_table_model: every
//                         value read as text through Qt's classes
//   BM_Search/T           the inventory's search for T run by a Query, every
//                         value read as text; the same statement through the
//                         C API, and through Qt's classes as a Qt developer
//                         runs it: a QSqlQuery prepared once with the text
//                         bound, forward only; a QSqlQueryModel on a
//                         prepared query; a QSqlTableModel by filter
// Qt's session reads numbers as the server's text (QSql::HighPrecision), and
// before measuring, every side reads once and must read the same text as
// nubora, value for value.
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
#include "uainventario.h"

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using nubora::bench::Peers;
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
    std::size_t raw = 0;   // heap held by the stored, walked result
    std::size_t table = 0; // heap held by the open Table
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
    state.counters["heap_bytes"] =
        benchmark::Counter(double(bytes), benchmark::Counter::kDefaults, benchmark::Counter::OneK::kIs1024);
    state.counters["heap_per_row"] = double(bytes) / s.products;
    state.counters["rows"] = s.products;
}

// ---- Qt's SQL classes --------------------------------------------------

QSqlDatabase qtDatabase() { return nubora::bench::qtDatabase("data_bench", shared().cipher); }

// The text a side read, so that every side is checked to read the same:
// a hash of every value in order, and the first values as they were.
struct TextCheck {
    std::uint64_t hash = 14695981039346656037ull;
    std::vector<QString> first;

    void add(const QString& text)
    {
        if (first.size() < 64)
            first.push_back(text);
        for (const QChar c : text)
            hash = (hash ^ c.unicode()) * 1099511628211ull;
        hash = (hash ^ 0x10000u) * 1099511628211ull; // between values
    }
};

// Empty when 'theirs' read what 'mine' read, else where they part.
std::string textDifference(const TextCheck& mine, const TextCheck& theirs)
{
    if (mine.hash == theirs.hash && mine.first == theirs.first)
        return {};
    for (std::size_t i = 0; i < std::min(mine.first.size(), theirs.first.size()); ++i)
        if (mine.first[i] != theirs.first[i])
            return "value " + std::to_string(i + 1) + " is \"" + theirs.first[i].toStdString() + "\", not \"" +
                   mine.first[i].toStdString() + "\"";
    return "a later value differs";
}

inline void note(TextCheck* check, const QString& text)
{
    if (check != nullptr)
        check->add(text);
}

// Each returns the values read (or rows stepped), to check that every side
// did the same work; with a TextCheck, it notes every text read.
std::uint64_t stepQuery(QSqlQuery& query, bool readValues, TextCheck* check)
{
    const int columns = query.record().count();
    std::uint64_t values = 0;
    while (query.next()) {
        if (!readValues) {
            ++values;
            continue;
        }
        for (int c = 0; c < columns; ++c) {
            QString text = query.value(c).toString();
            note(check, text);
            benchmark::DoNotOptimize(text);
            ++values;
        }
    }
    return values;
}

// A statement without parameters, forward only, as Qt reads a result once.
std::uint64_t qtQuery(const QString& sql, bool readValues, TextCheck* check = nullptr)
{
    QSqlQuery query(qtDatabase());
    query.setForwardOnly(true);
    if (!query.exec(sql))
        throw std::runtime_error(query.lastError().text().toStdString());
    return stepQuery(query, readValues, check);
}

// The search as Qt runs a statement with the user's text: prepared once,
// its parameter bound, executed at each search, forward only.
struct PreparedSearch {
    QSqlQuery query{qtDatabase()};

    explicit PreparedSearch(const QString& pattern)
    {
        query.setForwardOnly(true);
        if (!query.prepare(nubora::Tainventario::searchStatement()))
            throw std::runtime_error(query.lastError().text().toStdString());
        query.addBindValue(pattern);
    }
    std::uint64_t read(TextCheck* check = nullptr)
    {
        if (!query.exec())
            throw std::runtime_error(query.lastError().text().toStdString());
        return stepQuery(query, true, check);
    }
};

std::uint64_t readModel(QSqlQueryModel& model, TextCheck* check)
{
    while (model.canFetchMore())
        model.fetchMore();
    const int rows = model.rowCount(), columns = model.columnCount();
    std::uint64_t values = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            QString text = model.data(model.index(r, c)).toString();
            note(check, text);
            benchmark::DoNotOptimize(text);
            ++values;
        }
    return values;
}

std::uint64_t qtQueryModel(const QString& sql, TextCheck* check = nullptr)
{
    QSqlQueryModel model;
    model.setQuery(sql, qtDatabase());
    return readModel(model, check);
}

// The search in a QSqlQueryModel: a model takes a query of its own (it
// seeks, so not forward only), prepared with the user's text bound.
std::uint64_t qtQueryModelSearch(const QString& pattern, TextCheck* check = nullptr)
{
    QSqlQuery query(qtDatabase());
    if (!query.prepare(nubora::Tainventario::searchStatement()))
        throw std::runtime_error(query.lastError().text().toStdString());
    query.addBindValue(pattern);
    if (!query.exec())
        throw std::runtime_error(query.lastError().text().toStdString());
    QSqlQueryModel model;
    model.setQuery(std::move(query));
    return readModel(model, check);
}

std::uint64_t qtTableModel(const QString& filter, TextCheck* check = nullptr)
{
    QSqlTableModel model(nullptr, qtDatabase());
    model.setTable(QStringLiteral("productos"));
    model.setFilter(filter);
    if (!model.select())
        throw std::runtime_error(model.lastError().text().toStdString());
    return readModel(model, check);
}

// ---- the bare C API -------------------------------------------------------

// Every value of a stored result made a QString from its bytes (every text
// of the catalog is the same in latin1 and in the server's latin1).
std::uint64_t rawReadText(MYSQL_RES* result, TextCheck* check)
{
    const unsigned columns = mysql_num_fields(result);
    std::uint64_t values = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        for (unsigned c = 0; c < columns; ++c) {
            QString text = row[c] ? QString::fromLatin1(row[c], qsizetype(lengths[c])) : QString();
            note(check, text);
            benchmark::DoNotOptimize(text);
            ++values;
        }
    }
    return values;
}

std::uint64_t rawRead(const std::string& sql, TextCheck* check = nullptr)
{
    MYSQL_RES* result = nubora::bench::storeResult(shared().raw, sql);
    const std::uint64_t values = rawReadText(result, check);
    mysql_free_result(result);
    return values;
}

// Every value of every row shown, as text.
std::uint64_t readAll(const nubora::data::Dataset& dataset, TextCheck* check = nullptr)
{
    const int rows = dataset.recordCount();
    std::uint64_t values = 0;
    for (int row = 0; row < rows; ++row)
        for (const nubora::data::Field* field : dataset.fields()) {
            QString text = dataset.textAt(row, *field);
            note(check, text);
            benchmark::DoNotOptimize(text);
            ++values;
        }
    return values;
}

// Reads once on every side, untimed, with a TextCheck each; stops the
// benchmark unless every peer read the text nubora read. 'reads' are
// nubora's read first, then its peers' in 'names' order.
bool sameText(benchmark::State& state, const std::vector<std::string>& names,
              const std::vector<std::function<void(TextCheck*)>>& reads)
{
    std::vector<TextCheck> checks(reads.size());
    for (std::size_t i = 0; i < reads.size(); ++i)
        reads[i](&checks[i]);
    for (std::size_t i = 1; i < reads.size(); ++i)
        if (const std::string difference = textDifference(checks[0], checks[i]); !difference.empty()) {
            static std::string why; // the library keeps the text's address
            why = names[i - 1] + " reads other text than nubora: " + difference;
            skip(state, why.c_str());
            return false;
        }
    return true;
}

// ---- open against its peers -----------------------------------------------

void BM_Open(benchmark::State& state)
{
    Shared& s = shared();
    Table table(*s.connection, QStringLiteral("productos"));
    table.setTableName(QStringLiteral("productos"));
    Peers peers(state, {"raw", "qt_query"});
    std::uint64_t mine = 0, raw = 0, qt = 0;
    for (auto _ : state) {
        peers.iterate(
            [&] {
                table.open();
                mine = std::uint64_t(table.recordCount());
                table.close();
            },
            {[&] {
                 MYSQL_RES* result = storeAll(s.raw);
                 raw = mysql_num_rows(result);
                 mysql_free_result(result);
             },
             [&] { qt = qtQuery(QString::fromLatin1(kSelectAll.data(), kSelectAll.size()), false); }});
    }
    if (mine != std::uint64_t(s.products) || raw != mine || qt != mine) {
        skip(state, "the sides do not read every product");
        return;
    }
    peers.report();
    const Memory& memory = s.memory;
    setMemoryCounters(state, memory.table);
    state.counters["heap_vs_raw"] = double(memory.table) / double(memory.raw);
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadAllText(benchmark::State& state)
{
    Shared& s = shared();
    Table table(*s.connection, QStringLiteral("productos"));
    table.setTableName(QStringLiteral("productos"));
    const QString sql = QString::fromLatin1(kSelectAll.data(), kSelectAll.size());
    const std::vector<std::string> names = {"raw", "qt_query", "qt_query_model", "qt_table_model"};
    if (!sameText(state, names,
                  {[&](TextCheck* check) {
                       table.open();
                       readAll(table, check);
                       table.close();
                   },
                   [&](TextCheck* check) { rawRead(std::string(kSelectAll), check); },
                   [&](TextCheck* check) { qtQuery(sql, true, check); },
                   [&](TextCheck* check) { qtQueryModel(sql, check); },
                   [&](TextCheck* check) { qtTableModel(QString(), check); }}))
        return;
    Peers peers(state, names);
    std::uint64_t values[5] = {};
    for (auto _ : state) {
        peers.iterate(
            [&] {
                table.open();
                values[0] = readAll(table);
                table.close();
            },
            {[&] { values[1] = rawRead(std::string(kSelectAll)); }, [&] { values[2] = qtQuery(sql, true); },
             [&] { values[3] = qtQueryModel(sql); }, [&] { values[4] = qtTableModel(QString()); }});
    }
    for (std::uint64_t v : values)
        if (v != values[0] || v == 0) {
            skip(state, "the sides do not read the same values");
            return;
        }
    peers.report();
    state.counters["values"] = double(values[0]);
}

// ---- the product search -----------------------------------------------------

void search(benchmark::State& state, const QString& text)
{
    Shared& s = shared();
    const QString pattern = nubora::Tainventario::searchPattern(text);
    Query q3(*s.connection, QStringLiteral("q3"));
    q3.setSql(nubora::Tainventario::searchStatement(), {pattern});
    // The statement as the data layer sends it: the pattern quoted by the client library.
    std::string quoted(size_t(pattern.size()) * 2 + 3, '\0');
    const std::string bytes = pattern.toLatin1().toStdString();
    quoted.resize(2 + mysql_real_escape_string(s.raw, quoted.data() + 1, bytes.data(), bytes.size()));
    quoted.front() = '\'';
    quoted.back() = '\'';
    const std::string statement = nubora::Tainventario::searchStatement().toLatin1().toStdString();
    const std::string sql =
        statement.substr(0, statement.find('?')) + quoted + statement.substr(statement.find('?') + 1);
    const QString filter = QStringLiteral("descripcion like ") +
                           QString::fromLatin1(quoted.data(), qsizetype(quoted.size())) + QStringLiteral(" escape '!'");
    PreparedSearch prepared(pattern);
    const std::vector<std::string> names = {"raw", "qt_query", "qt_query_model", "qt_table_model"};
    if (!sameText(state, names,
                  {[&](TextCheck* check) {
                       q3.open();
                       readAll(q3, check);
                       q3.close();
                   },
                   [&](TextCheck* check) { rawRead(sql, check); }, [&](TextCheck* check) { prepared.read(check); },
                   [&](TextCheck* check) { qtQueryModelSearch(pattern, check); },
                   [&](TextCheck* check) { qtTableModel(filter, check); }}))
        return;
    Peers peers(state, names);
    std::uint64_t values[5] = {};
    std::uint64_t rows = 0;
    for (auto _ : state) {
        peers.iterate(
            [&] {
                q3.open();
                rows = std::uint64_t(q3.recordCount());
                values[0] = readAll(q3);
                q3.close();
            },
            {[&] { values[1] = rawRead(sql); }, [&] { values[2] = prepared.read(); },
             [&] { values[3] = qtQueryModelSearch(pattern); }, [&] { values[4] = qtTableModel(filter); }});
    }
    for (std::uint64_t v : values)
        if (v != values[0]) {
            skip(state, "the sides do not find the same products");
            return;
        }
    peers.report();
    state.counters["rows"] = double(rows);
}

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
    const int rows = state.range(0) == 0 ? shared().products : int(state.range(0));
    detail.setSql(QStringLiteral("SELECT * FROM productos WHERE id <= ?"), {QString::number(rows)});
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

// "  <what> <mine> vs <peer> <theirs>: <ratio>x the time (<ratio>x the CPU time)"
// for every peer of a benchmark.
void printPeers(const SummaryReporter& reporter, const std::string& name, const char* what)
{
    const auto* mine = reporter.find(name);
    if (mine == nullptr)
        return;
    for (const auto& [counter, value] : mine->counters) {
        const std::string suffix = "_cpu_ms";
        if (counter.size() <= suffix.size() ||
            counter.compare(counter.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string peer = counter.substr(0, counter.size() - suffix.size());
        if (mine->counters.count(peer + "_ms") != 0)
            nubora::bench::printRatio(what, *mine, peer);
    }
}

void printSummary(const SummaryReporter& reporter)
{
    const Shared& s = shared();
    std::printf("\nSummary, %d products (each line: the same work on both sides):\n", s.products);
    printPeers(reporter, "BM_Open", "open+close, no value read");
    printPeers(reporter, "BM_ReadAllText", "open, every value as text, close");
    for (const auto& [name, time] : reporter.times)
        if (name.rfind("BM_Search/", 0) == 0)
            printPeers(reporter, name, name.c_str());
    std::printf("  heap: Table %zu bytes (%.1f a row) vs raw %zu bytes (%.1f a row): %.3fx\n", s.memory.table,
                double(s.memory.table) / s.products, s.memory.raw, double(s.memory.raw) / s.products,
                double(s.memory.table) / double(s.memory.raw));
    for (const auto& [name, time] : reporter.times)
        if (name.rfind("BM_DetailFollow", 0) == 0 || name.rfind("BM_TableDetailFollow", 0) == 0) {
            const auto rows = time.counters.find("rows_per_follow");
            const double perRow = rows != time.counters.end() && rows->second > 0 ? time.real / rows->second : 0;
            std::printf("  %s: %.2f %s a move, %.3f %s a row shown\n", name.c_str(), time.real,
                        benchmark::GetTimeUnitString(time.unit), perRow, benchmark::GetTimeUnitString(time.unit));
        }
}

} // namespace

int main(int argc, char** argv)
{
    namespace bench = nubora::bench;
    // Qt's SQL classes load their driver through the application object.
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    Shared& s = shared();
    // At a million products one read takes seconds, and one second of
    // measuring held a single one, nubora's first of the five sides: from
    // 500,000 products on, some four reads, nubora's before the C API's
    // and after it.
    auto* readAll =
        benchmark::RegisterBenchmark("BM_ReadAllText", BM_ReadAllText)->Unit(benchmark::kMillisecond)->UseRealTime();
    if (bench::catalogSize(1) >= bench::kLargeCatalog)
        readAll->MinTime(10);
    for (const char* text : {"L", "Leche", "Cafetera"})
        benchmark::RegisterBenchmark((std::string("BM_Search/") + text).c_str(), search, QString::fromLatin1(text))
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    // A detail of 10000 products and one of the whole catalog (0).
    benchmark::RegisterBenchmark("BM_DetailFollow", BM_DetailFollow)
        ->ArgName("detail_rows")
        ->Arg(10000)
        ->Arg(0)
        ->Unit(benchmark::kMicrosecond);
    return bench::runBenchmarks(
        "data_bench", argc, argv,
        [&s] {
            // The follow benchmarks walk a master of the first 1000 products.
            s.load("data_bench", 1000);
            s.memory = measureMemory();
        },
        printSummary, [&s] { s.close(); });
}
