// The inventory window against the bare MySQL C API, on a catalog of products.
//
// The server, the account and the catalog's size come from the environment
// (benchsupport.h: tools/bench and tools/test set them). The run makes the
// database nbt_bench afresh, like data_bench, and measures:
//   BM_OpenWindow         the window made and shown (t1 with every product,
//                         q1, q2), then closed and destroyed
//   BM_Keystroke/T        a key pressed in the search box makes its text T
//                         (the box held T but its last letter; for the empty
//                         text, Backspace), measured as the cashier waits for
//                         it: from the key event until the window has painted
//                         and the event loop is idle. Its search part, the
//                         key event until the search statement, its rows,
//                         t1, q1, q2 and the grids are done (the calls they
//                         queued run), in the counters search_ms and
//                         search_cpu_ms
// for texts a user types: a word letter by letter, down to a few products or
// none, the empty text (every product) and the wildcards "_" and "%". Each
// has its peers in the same iterations (benchsupport.h, Peers): over the C
// API (raw_ms, raw_cpu_ms) the same statements, each stored, every value
// touched, freed; for a keystroke, Qt's own way of the same (qt_ms,
// qt_cpu_ms): a QLineEdit whose key event runs the search statement prepared
// with the text bound into a QSqlQueryModel shown by a QTableView of the
// grid's size, measured the same way until its window has painted and is
// idle (its search part in qt_search_ms). Every step checks what the window
// shows against the rows the C API gets, and the rows on Qt's screen against
// the grid's, text for text; a wrong result stops the benchmark and the
// program exits with 1. A summary of the ratios ends the console output.
#include "benchsupport.h"
#include "busy.h"
#include "connection.h"
#include "datagrid.h"
#include "field.h"
#include "messagebox.h"
#include "query.h"
#include "table.h"
#include "uainventario.h"

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QString>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <algorithm>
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

    template <typename T>
    static T* find(const Tainventario& w, const char* name)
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
    std::string name; // in the benchmark's name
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
    add(QStringLiteral("zarzamora"));       // a few hundred
    add(QStringLiteral("Oaxaca Mañanera")); // a dozen, a letter beyond ASCII
    add(QStringLiteral("Cafetera"));        // none
    add(QString());                         // every product
    add(QStringLiteral("1_kg"));            // "_": any one character
    add(QStringLiteral("de%fresa"));        // "%": any run of characters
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

// The event loop watched for a keystroke's end: every event it delivers is
// counted, and a window's paints noted.
class IdleWatch : public QObject {
public:
    IdleWatch() { QCoreApplication::instance()->installEventFilter(this); }
    ~IdleWatch() override { QCoreApplication::instance()->removeEventFilter(this); }

    // From now on, notes whether a widget of 'window' paints.
    void arm(const QWidget* window)
    {
        window_ = window;
        painted_ = false;
    }

    // Runs the event loop until the armed window has painted and a pass over
    // the pending events delivers none; false when it has not painted
    // within 'seconds'.
    bool waitPaintedAndIdle(double seconds = 10)
    {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            delivered_ = 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            if (delivered_ != 0)
                continue;
            if (painted_)
                return true;
            if (double(clock.elapsed()) > seconds * 1000)
                return false;
            // The paint still to come on a timer: wait for the next event.
            QEventLoop wait;
            QTimer::singleShot(1, &wait, &QEventLoop::quit);
            wait.exec();
        }
    }

    // Runs the event loop until a pass delivers no event (at most a second).
    void settle()
    {
        QElapsedTimer clock;
        clock.start();
        do {
            delivered_ = 0;
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        } while (delivered_ != 0 && clock.elapsed() < 1000);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        ++delivered_;
        if (event->type() == QEvent::Paint && window_ != nullptr && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_)
            painted_ = true;
        return false;
    }

private:
    const QWidget* window_ = nullptr;
    bool painted_ = false;
    std::uint64_t delivered_ = 0;
};

// A QSqlQueryModel that shows its decimal numbers as the workstation's
// locale writes them, as the grid shows them: money with two decimals
// ("38.10"), other numbers as short as they go ("46.000" as 46).
class LocaleModel : public QSqlQueryModel {
public:
    // After each query: which columns hold numbers with decimals, and how
    // many each shows (-1: as short as it goes).
    void noteColumns(const QStringList& money)
    {
        const QSqlRecord fields = record();
        decimals_.assign(std::size_t(fields.count()), kText);
        for (int c = 0; c < fields.count(); ++c)
            if (fields.field(c).metaType().id() == QMetaType::Double)
                decimals_[std::size_t(c)] =
                    money.contains(fields.fieldName(c)) ? 2 : int(QLocale::FloatingPointShortest);
    }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override
    {
        QVariant value = QSqlQueryModel::data(index, role);
        if (role != Qt::DisplayRole || std::size_t(index.column()) >= decimals_.size() ||
            decimals_[std::size_t(index.column())] == kText || value.isNull())
            return value;
        return locale_.toString(value.toString().toDouble(), 'f', decimals_[std::size_t(index.column())]);
    }

private:
    static constexpr int kText = -1000;
    std::vector<int> decimals_;
    QLocale locale_;
};

// Qt's own way of a search box over a grid, as a Qt developer writes it: a
// QLineEdit whose every change runs the search statement, prepared with the
// text bound (numbers as the server's text), into a QSqlQueryModel that a
// QTableView of the inventory grid's size shows, with the grid's columns in
// its order and widths (the others hidden), set up anew after each search
// as a view's columns are after its model's reset, and numbers as the grid
// shows them (LocaleModel).
class QtSearch {
public:
    struct Column {
        QString field;
        int width = 0;
    };

    QtSearch(const QSqlDatabase& db, const nubora::widgets::DataGrid& grid) : db_(db)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&edit);
        layout->addWidget(&view);
        view.setFixedSize(grid.size());
        view.setModel(&model);
        QObject::connect(&edit, &QLineEdit::textChanged, &window, [this](const QString& text) { search(text); });
        window.show();
    }

    QWidget window;
    QLineEdit edit;
    QTableView view;
    LocaleModel model;
    QString error; // the last search's, empty when it ran

private:
    void search(const QString& text)
    {
        QSqlQuery query(db_);
        if (!query.prepare(Tainventario::searchStatement())) {
            error = query.lastError().text();
            return;
        }
        query.addBindValue(Tainventario::searchPattern(text));
        if (!query.exec()) {
            error = query.lastError().text();
            return;
        }
        error.clear();
        model.setQuery(std::move(query));
        model.noteColumns(money_);
        const QSqlRecord record = model.record();
        for (int c = 0; c < record.count(); ++c)
            view.setColumnHidden(c, true);
        QHeaderView* header = view.horizontalHeader();
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            const int c = record.indexOf(columns_[i].field);
            if (c < 0)
                continue;
            view.setColumnHidden(c, false);
            header->moveSection(header->visualIndex(c), int(i));
            view.setColumnWidth(c, columns_[i].width);
        }
    }

public:
    // The grid's columns, their widths and which show money, from a grid
    // showing a search's result.
    void followColumns(const nubora::widgets::DataGrid& grid)
    {
        columns_.clear();
        money_.clear();
        const auto* shown = grid.datasetModel();
        for (int c = 0; c < shown->columnCount(); ++c) {
            columns_.push_back({shown->fieldNameAt(c), grid.columnWidth(c)});
            if (shown->fieldAt(c) != nullptr && shown->fieldAt(c)->currency())
                money_.push_back(shown->fieldNameAt(c));
        }
    }

private:
    QSqlDatabase db_;
    std::vector<Column> columns_;
    QStringList money_; // the grid's money columns
};

struct Shared : bench::Catalog {
    std::unique_ptr<Tainventario> window; // the keystrokes' window, shown
    std::unique_ptr<QtSearch> qt;         // Qt's way of the same, shown
    std::unique_ptr<IdleWatch> idle;
    // What showing the window must show for the first product: its company
    // and, unless it has none, its supplier.
    int firstCompanies = 0;
    int firstSuppliers = 0;
    std::uint64_t roundTrips = 0;   // of the data layer, through the busy hook
    std::vector<std::string> boxes; // error boxes the window showed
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
    const Parts w(*s.window);
    s.qt = std::make_unique<QtSearch>(bench::qtDatabase("inventory_bench", s.cipher), *w.DBGrid1);
    s.idle = std::make_unique<IdleWatch>();
    s.idle->settle();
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
    if (w.q2->recordCount() != (supplier ? 1 : 0) || (supplier && text(*w.q2, "cve_prov") != text(*w.t1, "cve_prov")))
        return "q2 does not show the product's supplier";
    return nullptr;
}

// ---- one keystroke in the search box ------------------------------------

// A keystroke that makes a box's text 'after': the box holds 'before' (set
// quietly: no search runs), then the key is pressed.
struct Stroke {
    QString before;
    QString after;
    char key = 0; // 0: Backspace
};

Stroke strokeTo(const QString& text)
{
    if (text.isEmpty())
        return {QStringLiteral("%"), text, 0};
    const QChar last = text.back();
    if (last.unicode() < 0x20 || last.unicode() > 0x7e)
        throw std::logic_error("a search text must end with a printable ASCII letter: " + text.toStdString());
    return {text.chopped(1), text, char(last.unicode())};
}

void setQuietly(QLineEdit& edit, const QString& text)
{
    const QSignalBlocker quiet(&edit);
    edit.setText(text);
}

void press(QLineEdit& edit, const Stroke& stroke)
{
    if (stroke.key == 0)
        QTest::keyClick(&edit, Qt::Key_Backspace);
    else
        QTest::keyClick(&edit, stroke.key);
}

// The rows on Qt's screen against the grid's, text for text; null when alike.
const char* screenProblem(const Parts& w, const QtSearch& qt)
{
    const auto* grid = w.DBGrid1->datasetModel();
    const int last = qt.view.rowAt(qt.view.viewport()->height() - 1);
    const int rows = std::min(grid->rowCount(), last < 0 ? qt.model.rowCount() : last + 1);
    const QSqlRecord record = qt.model.record();
    for (int c = 0; c < grid->columnCount(); ++c) {
        const int column = record.indexOf(grid->fieldNameAt(c));
        if (column < 0 || qt.view.isColumnHidden(column) || qt.view.horizontalHeader()->visualIndex(column) != c)
            return "Qt's view shows other columns than the grid";
        for (int r = 0; r < rows; ++r)
            if (const QString mine = grid->data(grid->index(r, c)).toString(),
                theirs = qt.model.data(qt.model.index(r, column)).toString();
                mine != theirs) {
                static std::string why; // the library keeps the text's address
                why = "Qt's view shows other text than the grid: row " + std::to_string(r + 1) + ", " +
                      grid->fieldNameAt(c).toStdString() + " \"" + theirs.toStdString() + "\", not \"" +
                      mine.toStdString() + "\"";
                return why.c_str();
            }
    }
    return nullptr;
}

void keystroke(benchmark::State& state, const SearchText& search)
{
    Shared& s = shared();
    const Parts w(*s.window);
    QtSearch& qt = *s.qt;
    IdleWatch& idle = *s.idle;
    const Stroke strokes[2] = {strokeTo(search.text), strokeTo(search.twin)};
    const std::string patterns[2] = {patternOf(search.text), patternOf(search.twin)};
    const std::uint64_t expected = rawCount(searchStatement(s.raw, patterns[0]));
    // The step before the first: the twin's products are those both windows hold.
    w.Edit1->setText(search.twin);
    qt.followColumns(*w.DBGrid1);
    qt.edit.setText(search.twin);
    idle.settle();
    bench::Peers peers(state, {"raw", "qt"});
    double searchWall = 0, searchCpu = 0, qtSearchWall = 0;
    std::uint64_t step = 0;
    const char* wrong = nullptr;
    for (auto _ : state) {
        const std::size_t which = step++ % 2;
        const Stroke& stroke = strokes[which];
        state.PauseTiming();
        setQuietly(*w.Edit1, stroke.before);
        setQuietly(qt.edit, stroke.before);
        idle.settle();
        state.ResumeTiming();
        const std::uint64_t before = s.roundTrips;
        std::uint64_t rawRows = 0;
        bool painted = true;
        peers.iterate(
            [&] {
                idle.arm(s.window.get());
                const auto wall = std::chrono::steady_clock::now();
                const double cpu = bench::threadCpu();
                press(*w.Edit1, stroke);
                bench::runQueuedCalls();
                searchWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
                searchCpu += bench::threadCpu() - cpu;
                painted = idle.waitPaintedAndIdle() && painted;
            },
            {[&] {
                 MYSQL_RES* result = bench::storeResult(s.raw, searchStatement(s.raw, patterns[which]));
                 rawRows = rows(result);
                 benchmark::DoNotOptimize(walk(result));
                 mysql_free_result(result);
             },
             [&] {
                 idle.arm(&qt.window);
                 const auto wall = std::chrono::steady_clock::now();
                 press(qt.edit, stroke);
                 qtSearchWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
                 painted = idle.waitPaintedAndIdle() && painted;
             }});
        if (rawRows != expected)
            wrong = "the text and its twin find different products over the C API";
        else if (w.Edit1->text() != stroke.after || qt.edit.text() != stroke.after)
            wrong = "the key did not make the box's text the search text";
        else if (std::uint64_t(w.q3->recordCount()) != expected)
            wrong = "the search shows other products than the same statement over the C API";
        else if (w.t1->recordCount() != (expected > 0 ? 1 : 0))
            wrong = "t1 does not show one product, or none without results";
        else if (std::uint64_t(w.DBGrid1->datasetModel()->rowCount()) != expected)
            wrong = "the grid does not show the search's products";
        else if (s.roundTrips != before + 1)
            wrong = "a keystroke does not run exactly one statement";
        else if (!qt.error.isEmpty() || std::uint64_t(qt.model.rowCount()) != expected)
            wrong = "Qt's search does not show the same products";
        else if (!painted)
            wrong = "a window did not paint after the keystroke";
        if (wrong != nullptr || !s.boxes.empty())
            break;
    }
    if (boxShown(state))
        return;
    if (wrong == nullptr)
        wrong = chainProblem(w);
    if (wrong == nullptr)
        wrong = screenProblem(w, qt);
    if (wrong != nullptr) {
        skip(state, wrong);
        return;
    }
    idle.settle();
    peers.report();
    using benchmark::Counter;
    state.counters["search_ms"] = Counter(searchWall * 1e3, Counter::kAvgIterations);
    state.counters["search_cpu_ms"] = Counter(searchCpu * 1e3, Counter::kAvgIterations);
    state.counters["qt_search_ms"] = Counter(qtSearchWall * 1e3, Counter::kAvgIterations);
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
    // first layout of a text shapes glyphs the boxes have not shown before),
    // and on a large catalog, where a keystroke takes most of a second,
    // over some five keystrokes a repetition rather than the one that one
    // second holds.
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
    MYSQL_ROW row = mysql_fetch_row(result);
    s.firstSuppliers = row != nullptr && row[0] != nullptr ? 1 : 0;
    mysql_free_result(result);
    s.firstCompanies = 1; // every product names one of the companies
}

// ---- the summary --------------------------------------------------------

void printSummary(const bench::SummaryReporter& reporter)
{
    const Shared& s = shared();
    std::printf("\nSummary, %d products (medians of the repetitions, their range in brackets):\n", s.products);
    // The highest median ratio of the keystrokes, against each peer.
    struct Worst {
        double ratio = 0;
        std::string what;
    } search, whole;
    if (const auto* open = reporter.find("BM_OpenWindow"))
        bench::printRatio("open window", *open);
    for (const SearchText& text : searchTexts()) {
        const auto* time = reporter.find("BM_Keystroke/" + text.name);
        if (time == nullptr || time->counters.count("qt_ms") == 0)
            continue;
        const std::string what = "keystroke \"" + text.text.toStdString() + "\"";
        bench::printRatio(what + ", painted and idle,", *time, "qt");
        bench::printRatio(what + ", its search part,", *time, "raw", "search_ms", "search_cpu_ms");
        const double toQt = bench::ratioOf(*time, "real", "qt_ms").median;
        const double toRaw = bench::ratioOf(*time, "search_ms", "raw_ms").median;
        if (toQt > whole.ratio)
            whole = {toQt, what};
        if (toRaw > search.ratio)
            search = {toRaw, what};
    }
    if (!whole.what.empty())
        std::printf("  highest: %s, %.2fx Qt's time painted and idle; %s, %.2fx raw's time for its search part\n",
                    whole.what.c_str(), whole.ratio, search.what.c_str(), search.ratio);
}

} // namespace

// A failure before the benchmarks run ends the program by std::terminate:
// its message and a failed exit are what tools/bench is to show.
int main(int argc, char** argv) // NOLINT(bugprone-exception-escape): see above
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
            s.idle.reset();
            s.qt.reset();
            s.window.reset();
            s.close();
        });
}
