// The inventory window against the bare MySQL C API, on a catalog of products.
//
// The server, the account and the catalog's size come from the environment
// (benchsupport.h: tools/bench and tools/test set them). The run makes the
// database nbt_bench afresh, like data_bench, and measures:
//   BM_OpenWindow         the window made and shown (t1 with every product,
//                         q1, q2), then closed and destroyed
//   BM_Keystroke/T        the search box's text becomes T: the search
//                         statement, its rows, t1, q1 and q2 following the
//                         first of them, the grid reset
// for texts a user types: a word letter by letter, down to a few products or
// none, the empty text (every product) and the wildcards "_" and "%". Each
// has its peer over the C API in the same iterations, in the counters raw_ms
// and raw_cpu_ms: the same statements, each stored, every value touched,
// freed. Every step checks what the window shows against the rows the C API
// gets; a wrong result stops the benchmark and the program exits with 1. A
// summary of the ratios ends the console output.
#include "benchsupport.h"
#include "busy.h"
#include "connection.h"
#include "datagrid.h"
#include "messagebox.h"
#include "query.h"
#include "table.h"
#include "uainventario.h"

#include <QApplication>
#include <QByteArray>
#include <QLineEdit>
#include <QString>

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace bench = nubora::bench;
using nubora::Tainventario;
using nubora::bench::RawSide;
using nubora::bench::skip;
using nubora::bench::walk;

// The parts of the window the benchmark drives and checks, found once by
// their names, as a user's automation finds them.
struct Parts {
    explicit Parts(const Tainventario& w)
        : Edit1(find<QLineEdit>(w, "Edit1")), DBGrid1(find<nubora::widgets::DataGrid>(w, "DBGrid1")),
          q3(find<nubora::data::Query>(w, "q3")), t1(find<nubora::data::Table>(w, "t1")),
          q1(find<nubora::data::Query>(w, "q1")), q2(find<nubora::data::Query>(w, "q2"))
    {
    }

    template <typename T> static T* find(const Tainventario& w, const char* name)
    {
        T* part = w.findChild<T*>(QString::fromLatin1(name));
        if (!part)
            throw std::logic_error(std::string("the inventory window has no ") + name);
        return part;
    }

    QLineEdit* Edit1;
    nubora::widgets::DataGrid* DBGrid1;
    nubora::data::Query* q3;
    nubora::data::Table* t1;
    nubora::data::Query* q1;
    nubora::data::Query* q2;
};

using nubora::bench::kRawCpu;
using nubora::bench::kRawTime;

// What showing the window opens (FormShow): t1 on productos, q1 and q2.
constexpr const char* kOpenStatements[] = {
    "SELECT * FROM `productos`",
    "select * from empresas",
    "select cve_prov, nombre from proveedores",
};

// A search text and its twin: another text with the same products, so that
// each step of a benchmark changes the box's text (the search runs on every
// change) and still measures T's products. The twin is T in capitals, or in
// small letters when it has no others (the catalog's collation ignores
// case), and "%" for the empty text.
struct SearchText {
    std::string name;   // in the benchmark's name
    QString text;
    QString twin;
};

std::vector<SearchText> searchTexts()
{
    std::vector<SearchText> texts;
    const auto add = [&texts](const QString& text) {
        const QString upper = text.toUpper();
        const QString twin = text.isEmpty() ? QStringLiteral("%") : upper != text ? upper : text.toLower();
        if (twin == text)
            throw std::logic_error("a search text needs letters: " + text.toStdString());
        texts.push_back({text.isEmpty() ? "(empty)" : text.toStdString(), text, twin});
    };
    // "Leche" typed letter by letter: most products down to a few thousand.
    for (const char* typed : {"L", "Le", "Lec", "Lech", "Leche"})
        add(QString::fromLatin1(typed));
    add(QStringLiteral("zarzamora"));          // a few hundred
    add(QStringLiteral("Oaxaca Mañanera"));    // a dozen, a letter beyond ASCII
    add(QStringLiteral("Cafetera"));           // none
    add(QString());                            // every product
    add(QStringLiteral("1_kg"));               // "_": any one character
    add(QStringLiteral("de%fresa"));           // "%": any run of characters
    return texts;
}

// The LIKE pattern SearchProducts gives its statement for a text, as latin1 bytes.
std::string patternOf(const QString& text) { return Tainventario::searchPattern(text).toLatin1().toStdString(); }

// The search statement for a pattern, quoted by the client library in place
// of its '?' as the data layer binds a parameter.
std::string searchStatement(MYSQL* m, const std::string& pattern)
{
    const std::string text = Tainventario::searchStatement().toLatin1().toStdString();
    const std::size_t mark = text.find('?');
    std::string quoted(pattern.size() * 2 + 2, '\0');
    quoted[0] = '\'';
    const unsigned long n = mysql_real_escape_string(m, quoted.data() + 1, pattern.data(), pattern.size());
    quoted[1 + n] = '\'';
    quoted.resize(n + 2);
    return text.substr(0, mark) + quoted + text.substr(mark + 1);
}

// ---- what every benchmark shares ----------------------------------------

struct Shared : bench::Catalog {
    std::unique_ptr<Tainventario> window;   // the keystrokes' window, shown
    // What showing the window must show for the first product: its company
    // and, unless it has none, its supplier.
    int firstCompanies = 0;
    int firstSuppliers = 0;
    std::uint64_t roundTrips = 0;           // of the data layer, through the busy hook
    std::vector<std::string> boxes;         // error boxes the window showed
};

Shared& shared()
{
    static Shared s;
    return s;
}

std::uint64_t rows(MYSQL_RES* result) { return mysql_num_rows(result); }

std::uint64_t rawCount(const std::string& sql)
{
    MYSQL_RES* result = bench::storeResult(shared().raw, sql);
    const std::uint64_t count = rows(result);
    mysql_free_result(result);
    return count;
}

// The window of the keystroke benchmarks, shown before any benchmark runs,
// so that both sides of every pair run beside its products in memory.
void showSearchWindow()
{
    Shared& s = shared();
    s.window = std::make_unique<Tainventario>(*s.connection);
    s.window->show();
    QApplication::processEvents();
}

// Stops on the first error box the window showed, with its text.
bool boxShown(benchmark::State& state) { return bench::skipOnBox(state, shared().boxes, "the window showed an error"); }

// What follows the selected result: t1 on its product, q1 on the product's
// company, q2 on its supplier; nothing without results.
const char* chainProblem(const Parts& w)
{
    if (w.q3->recordCount() == 0)
        return w.t1->recordCount() == 0 && w.q1->recordCount() == 0 && w.q2->recordCount() == 0
                   ? nullptr
                   : "without results, t1, q1 or q2 still shows a row";
    const auto text = [](const nubora::data::Dataset& d, const char* field) {
        return d.fieldByName(QString::fromLatin1(field)).asString();
    };
    if (w.t1->recordCount() != 1 || text(*w.t1, "id") != text(*w.q3, "id"))
        return "t1 does not show the selected result's product";
    if (w.q1->recordCount() != 1 || text(*w.q1, "cve_empresa") != text(*w.t1, "cve_empresa"))
        return "q1 does not show the product's company";
    const bool supplier = !w.t1->fieldByName(QStringLiteral("cve_prov")).isNull();
    if (w.q2->recordCount() != (supplier ? 1 : 0) ||
        (supplier && text(*w.q2, "cve_prov") != text(*w.t1, "cve_prov")))
        return "q2 does not show the product's supplier";
    return nullptr;
}

// ---- one keystroke in the search box ------------------------------------

void keystroke(benchmark::State& state, const SearchText& search)
{
    Shared& s = shared();
    const Parts w(*s.window);
    const QString texts[2] = {search.text, search.twin};
    const std::string patterns[2] = {patternOf(search.text), patternOf(search.twin)};
    const std::uint64_t expected = rawCount(searchStatement(s.raw, patterns[0]));
    // The step before the first: the twin's products are those the window holds.
    w.Edit1->setText(search.twin);
    RawSide raw(state);
    std::uint64_t step = 0;
    const char* wrong = nullptr;
    for (auto _ : state) {
        const std::size_t which = step++ % 2;
        const std::uint64_t before = s.roundTrips;
        std::uint64_t rawRows = 0;
        raw.iterate(
            [&] {
                w.Edit1->setText(texts[which]);
                bench::runQueuedCalls();
            },
            [&] {
                MYSQL_RES* result = bench::storeResult(s.raw, searchStatement(s.raw, patterns[which]));
                rawRows = rows(result);
                benchmark::DoNotOptimize(walk(result));
                mysql_free_result(result);
            });
        if (rawRows != expected)
            wrong = "the text and its twin find different products over the C API";
        else if (std::uint64_t(w.q3->recordCount()) != expected)
            wrong = "the search shows other products than the same statement over the C API";
        else if (w.t1->recordCount() != (expected > 0 ? 1 : 0))
            wrong = "t1 does not show one product, or none without results";
        else if (std::uint64_t(w.DBGrid1->datasetModel()->rowCount()) != expected)
            wrong = "the grid does not show the search's products";
        else if (s.roundTrips != before + 1)
            wrong = "a keystroke does not run exactly one statement";
        if (wrong != nullptr || !s.boxes.empty())
            break;
    }
    if (boxShown(state))
        return;
    if (wrong == nullptr)
        wrong = chainProblem(w);
    if (wrong != nullptr) {
        skip(state, wrong);
        return;
    }
    QApplication::processEvents();
    raw.report();
    state.counters["rows"] = double(expected);
}

// ---- opening the window -------------------------------------------------

void openWindow(benchmark::State& state)
{
    Shared& s = shared();
    RawSide raw(state);
    const char* wrong = nullptr;
    for (auto _ : state) {
        std::uint64_t rawProducts = 0;
        raw.iterate(
            [&] {
                const std::uint64_t before = s.roundTrips;
                auto window = std::make_unique<Tainventario>(*s.connection);
                window->show();
                bench::runQueuedCalls();
                const Parts parts(*window);
                const Parts* w = &parts;
                if (w->t1->recordCount() != s.products || w->q3->isActive())
                    wrong = "the window does not open with every product in t1";
                else if (w->q1->recordCount() != s.firstCompanies || w->q2->recordCount() != s.firstSuppliers)
                    wrong = "q1 and q2 do not show the first product's company and supplier";
                else if (s.roundTrips != before + 3)
                    wrong = "opening the window does not run exactly three statements";
                window->close();
                if (wrong == nullptr && (w->t1->isActive() || w->q1->isActive()))
                    wrong = "closing the window leaves t1 or q1 open";
            },
            [&] {
                for (const char* sql : kOpenStatements) {
                    MYSQL_RES* result = bench::storeResult(s.raw, sql);
                    if (sql == kOpenStatements[0])
                        rawProducts = rows(result);
                    benchmark::DoNotOptimize(walk(result));
                    mysql_free_result(result);
                }
            });
        if (wrong == nullptr && rawProducts != std::uint64_t(s.products))
            wrong = "the C API does not read every product";
        if (wrong != nullptr || !s.boxes.empty())
            break;
    }
    if (boxShown(state))
        return;
    if (wrong != nullptr) {
        skip(state, wrong);
        return;
    }
    raw.report();
    state.counters["rows"] = s.products;
}

void registerBenchmarks()
{
    benchmark::RegisterBenchmark("BM_OpenWindow", openWindow)->Unit(benchmark::kMillisecond)->UseRealTime();
    // A cashier types on and on: each text is measured after a warm-up (the
    // first layout of a text shapes glyphs the box has not shown before),
    // and on a large catalog, where a keystroke takes most of a second,
    // over some ten keystrokes rather than the two that one second holds.
    const int products = bench::catalogSize(1);
    for (const SearchText& search : searchTexts()) {
        auto* b = benchmark::RegisterBenchmark(("BM_Keystroke/" + search.name).c_str(), keystroke, search)
                      ->Unit(benchmark::kMillisecond)
                      ->UseRealTime();
        if (products >= 10000)
            b->MinWarmUpTime(0.5);
        if (products >= bench::kLargeCatalog)
            b->MinTime(5);
    }
}

// What showing the window must show for the first product.
void learnFirstProduct()
{
    Shared& s = shared();
    MYSQL_RES* result = bench::storeResult(s.raw, "select cve_prov from productos order by id limit 1");
    const MYSQL_ROW row = mysql_fetch_row(result);
    s.firstSuppliers = row != nullptr && row[0] != nullptr ? 1 : 0;
    mysql_free_result(result);
    s.firstCompanies = 1;   // every product names one of the companies
}

// ---- the summary --------------------------------------------------------

void printSummary(const bench::SummaryReporter& reporter)
{
    const Shared& s = shared();
    std::printf("\nSummary, %d products:\n", s.products);
    double worst = 0;
    std::string worstName;
    const auto pair = [&](const std::string& name, const std::string& what) {
        const auto* window = reporter.find(name);
        if (window == nullptr)
            return;
        const auto time = window->counters.find(kRawTime), cpu = window->counters.find(kRawCpu);
        if (time == window->counters.end() || cpu == window->counters.end())
            return;
        const bench::SummaryReporter::Time raw{time->second, cpu->second, benchmark::kMillisecond, window->median, {}};
        bench::printRatio(what.c_str(), *window, raw);
        if (window->real / raw.real > worst) {
            worst = window->real / raw.real;
            worstName = what;
        }
    };
    pair("BM_OpenWindow", "open window");
    for (const SearchText& search : searchTexts())
        pair("BM_Keystroke/" + search.name, "keystroke \"" + search.text.toStdString() + "\"");
    if (!worstName.empty())
        std::printf("  highest ratio: %s, %.2fx the time\n", worstName.c_str(), worst);
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    // Qt takes none of the benchmark's arguments.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    Shared& s = shared();
    nubora::data::setBusyHook([&s](bool busy) {
        if (busy)
            ++s.roundTrips;
    });
    nubora::widgets::setBoxSink([&s](const nubora::widgets::Box& box) { s.boxes.push_back(box.text.toStdString()); });

    registerBenchmarks();
    return bench::runBenchmarks(
        "inventory_bench", argc, argv,
        [&s] {
            s.load("inventory_bench", 1);
            learnFirstProduct();
            showSearchWindow();
        },
        printSummary,
        [&s] {
            s.window.reset();
            s.close();
        });
}
