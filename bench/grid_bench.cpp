// DataGrid on a catalog of products: what a user waits for when a grid shows
// many rows.
//
// The server, the account and the catalog's size come from the environment
// (benchsupport.h: tools/bench and tools/test set them). The run makes the
// database nbt_bench afresh, like data_bench, opens a Table on every product
// once, and measures:
//   BM_GridFirstScreen    a DataGrid made, bound to the open table, shown
//                         at 800 x 600 and painted, then destroyed
//   BM_GridJumpToLast     the table moved from its first row to its last
//                         (the grid selects it and scrolls to it), painted
// Both should cost the same for ten thousand rows as for a million: the
// grid reads only the rows on screen. Every step checks what the grid
// shows; a wrong result stops the benchmark and the program exits with 1.
#include "benchsupport.h"
#include "datagrid.h"
#include "datasource.h"
#include "table.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

namespace bench = nubora::bench;
using nubora::bench::skip;
using nubora::widgets::DataGrid;

struct Shared : bench::Catalog {
    std::unique_ptr<nubora::data::Table> table;
    std::unique_ptr<nubora::data::DataSource> source;
};

Shared& shared()
{
    static Shared s;
    return s;
}

// The grid painted as the event loop paints it: after the calls queued
// before the paint (the grid's scroll to its row).
void paint(DataGrid& grid)
{
    bench::runQueuedCalls();
    grid.viewport()->repaint();
    QApplication::processEvents();
}

// The first visible row is the one the grid should show on top.
bool shows(const DataGrid& grid, int row)
{
    return grid.rowAt(0) <= row && grid.rowAt(grid.viewport()->height() - 1) >= row;
}

// Stops on a wrong result, else counts the rows.
void finish(benchmark::State& state, const char* wrong)
{
    if (wrong != nullptr)
        skip(state, wrong);
    else
        state.counters["rows"] = shared().products;
}

void BM_GridFirstScreen(benchmark::State& state)
{
    Shared& s = shared();
    s.table->first();
    const char* wrong = nullptr;
    for (auto _ : state) {
        DataGrid grid;
        grid.resize(800, 600);
        grid.setDataSource(s.source.get());
        grid.show();
        paint(grid);
        if (grid.datasetModel()->rowCount() != s.products || !shows(grid, 0) || grid.currentIndex().row() != 0)
            wrong = "the grid does not show the first product on its first screen";
        if (wrong != nullptr)
            break;
    }
    finish(state, wrong);
}
BENCHMARK(BM_GridFirstScreen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GridJumpToLast(benchmark::State& state)
{
    Shared& s = shared();
    DataGrid grid;
    grid.resize(800, 600);
    grid.setDataSource(s.source.get());
    grid.show();
    paint(grid);
    const char* wrong = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        s.table->first();
        paint(grid);
        state.ResumeTiming();
        s.table->last();
        paint(grid);
        if (grid.currentIndex().row() != s.products - 1 || !shows(grid, s.products - 1))
            wrong = "the grid does not show the last product after the jump";
        if (wrong != nullptr)
            break;
    }
    finish(state, wrong);
}
BENCHMARK(BM_GridJumpToLast)->Unit(benchmark::kMillisecond)->UseRealTime();

void printSummary(const bench::SummaryReporter& reporter)
{
    std::printf("\nSummary, %d products:\n", shared().products);
    for (const char* name : {"BM_GridFirstScreen", "BM_GridJumpToLast"})
        if (const auto* time = reporter.find(name)) {
            const bench::Spread real = bench::spreadOf(*time, "real"), cpu = bench::spreadOf(*time, "cpu");
            std::printf("  %s: %.3f ms (%.3f-%.3f), %.3f ms CPU (%.3f-%.3f), medians of %zu\n", name, real.median,
                        real.low, real.high, cpu.median, cpu.low, cpu.high, real.n);
        }
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Shared& s = shared();
    return bench::runBenchmarks(
        "grid_bench", argc, argv,
        [&s] {
            s.load("grid_bench", 1);
            s.table = std::make_unique<nubora::data::Table>(*s.connection, QStringLiteral("productos"));
            s.table->setTableName(QStringLiteral("productos"));
            s.source = std::make_unique<nubora::data::DataSource>(s.table.get());
            s.table->open();
        },
        printSummary,
        [&s] {
            s.source.reset();
            s.table.reset();
            s.close();
        });
}
