// The windows of a run against the bare MySQL C API: the login log's HTML
// export, the main window's supervision tick and the sign-in.
//
// The server, the account and the catalog's size come from the environment
// (benchsupport.h: tools/bench and tools/test set them). The run makes the
// database nbt_bench afresh, like data_bench, and measures, each beside its
// peer in the same iterations (counters raw_ms and raw_cpu_ms):
//   BM_Export             the login log window (its grid bound to the
//                         records) exporting NUBORA_BENCH_LOG records
//                         (100000 unless set) with "Exportar a HTML"; raw:
//                         the same rows, stored once before the timing, and
//                         the same page written with unlocked stdio into a
//                         file of the same folder. grid:0 is the same
//                         with the grid unbound (the exporter's own work).
//                         Counters: the
//                         page's size and the memory the export held at its
//                         peak beyond what the window held before
//   BM_Tick/R             one tick of the main window's timer (the
//                         suspension check) with R rows in reboot; raw: the
//                         same statement, its rows searched for the user
//   BM_SignIn/L           Return in the login dialog with L records in log,
//                         until the main window has run its first check
//   BM_Block/L            "Bloquear usuario" in "¿Quien esta conectado?"
//                         for a Vendedor and "Aceptar" in the reason
//                         dialog, until the blocked list shows the user
//                         (the administrator signed in through the login
//                         dialog first; the reason typed outside the clock)
//   BM_UserSave/L         "Nuevo" in "Administrar usuarios", the entries
//                         typed (outside the clock), "Aceptar Usuario",
//                         until the window browses with the user listed
//                         The sizes L: NUBORA_BENCH_HISTORY (e.g. "1000
//                         1000000"), else 0 and 1000000 (NUBORA_BENCH_LOG
//                         below 100000 is used instead); NUBORA_BENCH_ITERATIONS
//                         steps a process (4 unless set). Counters:
//                         signin_ms, block_ms, save_ms; peak_rss_mb, the
//                         process's peak resident memory during the step
//                         (the sign-in's from the login dialog's show);
//                         held_mb, the resident memory the step left held;
//                         server_sent_kb and server_rows_read, what the
//                         server sent the session and the rows it read for
//                         it. bench/history.py runs each step in a fresh
//                         process, in each shape of the tables
//                         (NUBORA_TEST_SHAPE)
// Every step checks what the windows did; a wrong result stops the
// benchmark and the program exits with 1.
#include "benchsupport.h"
#include "datagrid.h"
#include "datalayer.h"
#include "messagebox.h"
#include "signin.h"
#include "ucomentarios.h"
#include "ulogin.h"
#include "ulogs.h"
#include "umain.h"
#include "uquien.h"
#include "uusuarios.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <mysql.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace bench = nubora::bench;
using nubora::bench::RawSide;
using nubora::bench::skip;

constexpr const char* kUser = "caja1";
constexpr const char* kPassword = "Caja2026";

struct Shared : bench::Catalog {
    std::unique_ptr<QTemporaryDir> folder; // the working directory: the export's page
    std::vector<std::string> boxes;        // boxes the windows showed
    int logRows = -1;                      // records now in log
};

Shared& shared()
{
    static Shared s;
    return s;
}

std::uint64_t scalar(const std::string& sql)
{
    MYSQL_RES* result = bench::storeResult(shared().raw, sql);
    MYSQL_ROW row = mysql_fetch_row(result);
    const std::uint64_t value = row != nullptr && row[0] != nullptr ? std::stoull(row[0]) : 0;
    mysql_free_result(result);
    return value;
}

// The processor time the server has used (user and system, in clock
// ticks), from /proc through its pid file; -1 where that cannot be read (a
// server of another machine).
long long serverTicks()
{
    static const std::string stat = [] {
        MYSQL_RES* result = bench::storeResult(shared().raw, "SELECT @@pid_file");
        MYSQL_ROW row = mysql_fetch_row(result);
        std::string pidFile = row != nullptr && row[0] != nullptr ? row[0] : "";
        mysql_free_result(result);
        std::string pid;
        if (std::FILE* f = pidFile.empty() ? nullptr : std::fopen(pidFile.c_str(), "r")) {
            char line[32] = {};
            if (std::fgets(line, sizeof line, f) != nullptr)
                pid = std::to_string(std::atol(line));
            std::fclose(f);
        }
        return pid.empty() || pid == "0" ? std::string() : "/proc/" + pid + "/stat";
    }();
    std::FILE* f = stat.empty() ? nullptr : std::fopen(stat.c_str(), "r");
    if (f == nullptr)
        return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // After the name in parentheses: the state, ten fields, then utime and stime.
    const char* at = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long user = 0, system = 0;
    if (at == nullptr ||
        std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return -1;
    return static_cast<long long>(user + system);
}

// A fill of log leaves the server work of its own for a while (pages
// written out, statistics recounted) on the one processor it is given,
// where it would fall into what is measured next: the measurement waits
// until the server has used less than a twentieth of its processor for
// half a second (at most a minute).
void waitForQuietServer()
{
    long long last = serverTicks();
    if (last < 0)
        return;
    const auto start = std::chrono::steady_clock::now();
    const long long perHalfSecond = sysconf(_SC_CLK_TCK) / 2;
    while (std::chrono::steady_clock::now() - start < std::chrono::minutes(1)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const long long now = serverTicks();
        if (now - last <= perHalfSecond / 20)
            break;
        last = now;
    }
    std::fprintf(stderr, "app_bench: the server was quiet after %.1f s\n",
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
}

// log with 'rows' records of a few users and workstations, doubled from a
// handful (one host name has the characters HTML escapes): a shop's
// history, every record closed, so that the connected-users window lists
// only the sessions of now.
void fillLog(int rows)
{
    Shared& s = shared();
    if (s.logRows == rows)
        return;
    std::fprintf(stderr, "app_bench: %d records in log\n", rows);
    bench::run(s.raw, "TRUNCATE TABLE log");
    if (rows > 0)
        bench::run(s.raw,
                   "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
                   "('caja1', '2026-01-05', '08:00:00', '2026-01-05', '16:00:00', 'caja-norte', '10.0.0.5', 'NO'),"
                   "('CAJA2', '2026-01-05', '08:01:00', '2026-01-05', '16:05:00', 'caja \"sur\" <2> & 3', "
                   "'10.0.0.6', 'NO'),"
                   "('contador', '2026-01-06', '09:30:00', '2026-01-06', '09:30:00', 'oficina', '10.0.0.7', 'NO'),"
                   "('admin', '2026-01-06', '10:00:00', '2026-01-06', '18:45:10', 'gerencia', '10.0.0.8', 'NO')");
    for (std::uint64_t have = scalar("SELECT COUNT(*) FROM log"); have < std::uint64_t(rows);
         have = scalar("SELECT COUNT(*) FROM log"))
        bench::run(s.raw, "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                          "SELECT usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado FROM log LIMIT " +
                              std::to_string(std::uint64_t(rows) - have));
    s.logRows = rows;
    waitForQuietServer();
}

int logSize()
{
    const char* value = std::getenv("NUBORA_BENCH_LOG");
    return value != nullptr && *value != '\0' ? std::stoi(value) : 100000;
}

bool boxShown(benchmark::State& state) { return bench::skipOnBox(state, shared().boxes, "a window showed a box"); }

template <typename T>
T* part(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr)
        throw std::logic_error(std::string("no part named ") + name);
    return found;
}

// ---- the export -------------------------------------------------------------

// What the exporter writes, from the same rows already in memory (the C
// API's stored result, read once before the timing, as the log window's q1
// holds its records), written as one would tune it by hand with stdio: one
// 64 KiB buffer, no lock taken (the _unlocked calls), fixed pieces with
// their known lengths, each byte of a value put as it is unless HTML gives
// it a reference.
void writeRaw(const char* path, MYSQL_RES* result)
{
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        throw std::runtime_error(std::string("cannot write ") + path);
    static char buffer[1 << 16];
    std::setvbuf(out, buffer, _IOFBF, sizeof buffer);
    const auto put = [out](std::string_view text) { fwrite_unlocked(text.data(), 1, text.size(), out); };
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    put("\r\nGenerado desde nubora - The Open Source POS System\r\n\r\n");
    std::fprintf(
        out, "<table border = \"1\" rows = \"%llu\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">\r\n",
        static_cast<unsigned long long>(mysql_num_rows(result)));
    put("<tr>\r\n");
    for (unsigned c = 0; c < columns; ++c) {
        put("<th  >");
        put(fields[c].name);
        put(" </th>\r\n");
    }
    put("</tr>\r\n");
    mysql_data_seek(result, 0);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        put("<tr>\r\n");
        for (unsigned c = 0; c < columns; ++c) {
            put("<td nowrap  >");
            if (row[c] == nullptr || lengths[c] == 0)
                put("&nbsp");
            for (unsigned long i = 0; row[c] != nullptr && i < lengths[c]; ++i) {
                switch (row[c][i]) {
                case '<':
                    put("&lt;");
                    break;
                case '>':
                    put("&gt;");
                    break;
                case '&':
                    put("&amp;");
                    break;
                case '"':
                    put("&quot;");
                    break;
                case '\'':
                    put("&#39;");
                    break;
                default:
                    putc_unlocked(row[c][i], out);
                }
            }
            put(" </td>\r\n");
        }
        put("</tr>\r\n");
    }
    put("</table>\r\n\r\nnubora - The Open Source POS System\r\n\r\n\r\n");
    const bool failed = std::ferror(out) != 0;
    if (std::fclose(out) != 0 || failed)
        throw std::runtime_error(std::string("cannot write ") + path);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_Export(benchmark::State& state)
{
    Shared& s = shared();
    fillLog(int(state.range(0)));
    nubora::Tlogs window(*s.connection);
    window.resize(800, 600);
    window.show();
    QApplication::processEvents();
    auto* q1 = part<nubora::data::Query>(window, "q1");
    auto* grid = part<nubora::widgets::DataGrid>(window, "DBGrid1");
    if (q1->recordCount() != state.range(0) || grid->datasetModel()->rowCount() != state.range(0)) {
        skip(state, "the log window does not show every record");
        return;
    }
    // Unbound, the same export measures the exporter's own walk and writes,
    // with no grid following the records.
    const bool bound = state.range(1) != 0;
    if (!bound)
        grid->setDataSource(nullptr);
    const QString page = QDir::current().filePath(QStringLiteral("nubora-registro.html"));
    const std::string rawPage = QDir::current().filePath(QStringLiteral("raw.html")).toStdString();
    // The peer's rows, read once as the window's were when it opened.
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> rows(
        bench::storeResult(s.raw, "select usuario, fe_login, time_in, fe_exit, time_out, nhost, ip from log"),
        &mysql_free_result);
    RawSide raw(state);
    std::size_t peak = 0;
    for (auto _ : state) {
        raw.iterate(
            [&] {
                // The memory readings stay outside the clock: the export's
                // time is the click and what it queued.
                state.PauseTiming();
                malloc_trim(0);
                const std::size_t before = bench::residentBytes();
                bench::resetPeakResident();
                state.ResumeTiming();
                part<QPushButton>(window, "Button2")->click();
                bench::runQueuedCalls();
                state.PauseTiming();
                const std::size_t held = bench::peakResidentBytes() - std::min(before, bench::peakResidentBytes());
                peak = std::max(peak, held);
                state.ResumeTiming();
            },
            [&] { writeRaw(rawPage.c_str(), rows.get()); });
        if (!s.boxes.empty())
            break;
    }
    if (boxShown(state))
        return;
    const QByteArray mine = contents(page);
    if (mine.isEmpty() || mine != contents(QString::fromStdString(rawPage))) {
        skip(state, "the page is not the lines written with stdio");
        return;
    }
    if (!q1->eof() || (bound && grid->currentIndex().row() != q1->recordCount() - 1)) {
        skip(state, "the walk does not leave the records and the grid on the last one");
        return;
    }
    raw.report();
    state.counters["records"] = double(state.range(0));
    state.counters["grid"] = double(state.range(1));
    state.counters["page_mb"] = double(mine.size()) / (1 << 20);
    state.counters["peak_held_mb"] = double(peak) / (1 << 20);
}

// ---- the supervision tick -----------------------------------------------------

// The main window's first show, as after a sign-in: the dialog accepts at once.
class Accepting : public QDialog {
protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        QTimer::singleShot(0, this, &QDialog::accept);
    }
};

void configure(nubora::data::Connection& db)
{
    const bench::Server server = bench::serverFromEnvironment();
    db.setHost(QString::fromStdString(server.host));
    db.setPort(QString::number(server.port));
    db.setDatabase(QString::fromLatin1(bench::database()));
    db.setLogin(QString::fromStdString(server.user));
    db.setPassword(QString::fromStdString(server.password));
}

void BM_Tick(benchmark::State& state)
{
    Shared& s = shared();
    fillLog(0);
    bench::run(s.raw, "TRUNCATE TABLE reboot");
    for (int i = 0; i < state.range(0); ++i)
        bench::run(s.raw, "INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'otro" + std::to_string(i) +
                              "', 'Turno terminado')");
    Accepting accepting;
    nubora::login = &accepting;
    auto main = std::make_unique<nubora::Tmain>();
    configure(main->connection());
    main->connection().open();
    nubora::data::Table& tlog = main->loginRecord();
    tlog.open();
    tlog.insert();
    tlog.fieldByName(QStringLiteral("usuario")).setAsString(QString::fromLatin1(kUser));
    for (const char* stamp : {"fe_login", "time_in", "fe_exit", "time_out"})
        tlog.fieldByName(QString::fromLatin1(stamp)).setAsDateTime(QDateTime::currentDateTime());
    tlog.fieldByName(QStringLiteral("nhost")).setAsString(QStringLiteral("caja-norte"));
    tlog.fieldByName(QStringLiteral("ip")).setAsString(QStringLiteral("10.1.2.3"));
    tlog.fieldByName(QStringLiteral("estado")).setAsString(QStringLiteral("SI"));
    tlog.post();
    main->loginRecordOpened();
    main->show();
    main->activateWindow();
    auto* timer = part<QTimer>(*main, "Timer1");
    if (!QTest::qWaitFor([&] { return timer->isActive(); }, 5000)) {
        skip(state, "the main window ran no first check");
        return;
    }
    timer->stop(); // its ticks are the benchmark's
    auto* qreboot = part<nubora::data::Query>(*main, "qreboot");
    RawSide raw(state);
    bool found = true;
    for (auto _ : state) {
        raw.iterate([&] { QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection); },
                    [&] {
                        MYSQL_RES* result = bench::storeResult(s.raw, "select * from reboot");
                        bool user = false;
                        while (MYSQL_ROW row = mysql_fetch_row(result))
                            if (row[1] != nullptr && std::strcmp(row[1], kUser) == 0) {
                                user = true;
                                break;
                            }
                        found = user;
                        mysql_free_result(result);
                    });
        if (!s.boxes.empty())
            break;
    }
    const bool ok = s.boxes.empty() && main->isVisible() && !found && qreboot->recordCount() == state.range(0);
    main.reset();
    nubora::login = nullptr;
    if (boxShown(state))
        return;
    if (!ok) {
        skip(state, "the tick does not read every reboot row, or ended the run");
        return;
    }
    raw.report();
    state.counters["rows"] = double(state.range(0));
}

// ---- the sign-in, the block and the user save ---------------------------------

constexpr const char* kAdmin = "admin";
constexpr const char* kAdminPassword = "Admin2026";

// Sign-ins, blocks and user saves a process: NUBORA_BENCH_ITERATIONS, 4
// unless set (bench/history.py sets 1: each the first of a fresh process,
// as a cashier's sign-in is).
int iterationsAProcess()
{
    const char* value = std::getenv("NUBORA_BENCH_ITERATIONS");
    return value != nullptr && *value != '\0' ? std::max(1, std::stoi(value)) : 4;
}

// The Vendedor who signs in or is blocked in iteration 'i' (from 1).
std::string vendedor(int i) { return "caja" + std::to_string(i); }

// users afresh: the administrator who blocks and saves users, and the
// Vendedores caja1 to cajaN who sign in or are blocked (the Vendedores
// share one hash of their password).
void seedUsers(int vendedores)
{
    Shared& s = shared();
    bench::run(s.raw, "DELETE FROM users");
    const std::string admin = nubora::data::hashPassword(QString::fromLatin1(kAdminPassword)).toStdString();
    const std::string caja = nubora::data::hashPassword(QString::fromLatin1(kPassword)).toStdString();
    std::string sql = "INSERT INTO users (usuario, password, nombre, grupo) VALUES ('" + std::string(kAdmin) + "', '" +
                      admin + "', 'Administrador', 'Admin')";
    for (int i = 1; i <= vendedores; ++i)
        sql += ", ('" + vendedor(i) + "', '" + caja + "', 'Caja " + std::to_string(i) + "', 'Vendedor')";
    bench::run(s.raw, sql);
}

// Runs the events until 'done' holds, at most 'milliseconds'; true when
// it does. A step that is done when its click returns is measured to that
// instant, and one that is not to within a millisecond.
template <typename Done>
bool waitUntil(Done done, int milliseconds = 30000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// What the server did for one session from start() to stop(): the bytes it
// sent (Bytes_sent) and the rows its storage handlers read (the sum of the
// Handler_read_* counters: a scan of a table shows as its every row), the
// statements that read them left out.
class ServerMeter {
public:
    struct Work {
        double sentKb = 0;
        double rowsRead = 0;
    };

    explicit ServerMeter(nubora::data::Connection& connection) : connection_(connection) {}

    // Two reads: the second's difference from the first is what a read
    // itself costs, taken off at stop().
    void start()
    {
        const Work first = read();
        base_ = read();
        cost_ = {base_.sentKb - first.sentKb, base_.rowsRead - first.rowsRead};
    }
    Work stop()
    {
        const Work now = read();
        return {now.sentKb - base_.sentKb - cost_.sentKb, now.rowsRead - base_.rowsRead - cost_.rowsRead};
    }

private:
    Work read()
    {
        nubora::data::Query status(connection_, QStringLiteral("status"));
        status.setSql(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name = 'Bytes_sent' OR "
                                     "Variable_name LIKE 'Handler\\_read\\_%'"));
        status.open();
        Work work;
        for (status.first(); !status.eof(); status.next()) {
            const double value = status.fieldByName(QStringLiteral("Value")).asString().toDouble();
            if (status.fieldByName(QStringLiteral("Variable_name")).asString() == QLatin1String("Bytes_sent"))
                work.sentKb = value / 1024;
            else
                work.rowsRead += value;
        }
        return work;
    }

    nubora::data::Connection& connection_;
    Work base_, cost_;
};

// The figures of one measured step, the largest over a benchmark's
// iterations but its time, which is summed: the time, the process's peak
// resident memory during the step, the resident memory it held beyond what
// the process held before, and what the server did for the session.
class StepFigures {
public:
    explicit StepFigures(benchmark::State& state) : state_(state) {}

    // Before the step, outside the clock.
    void begin(nubora::data::Connection& session)
    {
        meter_.emplace(session);
        meter_->start();
        malloc_trim(0);
        before_ = bench::residentBytes();
        bench::resetPeakResident();
    }
    // The clock, around each part of the step that is measured.
    void resume()
    {
        start_ = std::chrono::steady_clock::now();
        state_.ResumeTiming();
    }
    void pause()
    {
        seconds_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        state_.PauseTiming();
    }
    // After the step, outside the clock.
    void end()
    {
        peak_ = std::max(peak_, double(bench::peakResidentBytes()));
        held_ = std::max(held_, double(bench::residentBytes()) - double(before_));
        const ServerMeter::Work work = meter_->stop();
        meter_.reset();
        sentKb_ = std::max(sentKb_, work.sentKb);
        rowsRead_ = std::max(rowsRead_, work.rowsRead);
    }
    void report(const char* timeCounter)
    {
        state_.counters["log_rows"] = double(state_.range(0));
        state_.counters[timeCounter] = seconds_ * 1e3 / double(state_.iterations());
        state_.counters["peak_rss_mb"] = peak_ / (1 << 20);
        state_.counters["held_mb"] = held_ / (1 << 20);
        state_.counters["server_sent_kb"] = sentKb_;
        state_.counters["server_rows_read"] = rowsRead_;
    }

private:
    benchmark::State& state_;
    std::optional<ServerMeter> meter_;
    std::chrono::steady_clock::time_point start_;
    std::size_t before_ = 0;
    double seconds_ = 0, peak_ = 0, held_ = 0, sentKb_ = 0, rowsRead_ = 0;
};

// One run of the program: its main window on its own connection, and the
// login dialog the sign-in chain shows (after a server window that accepts
// at once); the program-wide references point at them while it lives.
class ProgramRun {
public:
    ProgramRun() : main_(std::make_unique<nubora::Tmain>())
    {
        configure(main_->connection());
        main_->connection().open();
        dialog_ = std::make_unique<nubora::Tlogin>(main_->connection(), main_->loginRecord());
        dialog_->setWorkstationLookup([] { return nubora::signin::Workstation{"caja-norte", "10.1.2.3"}; });
        QObject::connect(dialog_.get(), &nubora::Tlogin::loginRecordOpened, main_.get(),
                         &nubora::Tmain::loginRecordOpened);
        nubora::servidor = &servidor_;
        nubora::login = dialog_.get();
    }
    ~ProgramRun()
    {
        main_.reset();
        dialog_.reset();
        nubora::login = nullptr;
        nubora::servidor = nullptr;
        QApplication::processEvents();
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    nubora::Tmain& main() { return *main_; }

    // Shows the main window, which runs the sign-in chain: the credentials
    // are typed once the login dialog waits for them (shown, the server
    // window gone, on a second tick: inside the dialog's own loop), then
    // Return; 'pressing' runs just before the Return. nullptr once the main
    // window has run its first check, else what went wrong.
    const char* signIn(const char* user, const char* password, const std::function<void()>& pressing)
    {
        QTimer typing;
        int waiting = 0;
        QObject::connect(&typing, &QTimer::timeout, dialog_.get(), [&] {
            waiting = dialog_->isVisible() && !servidor_.isVisible() ? waiting + 1 : 0;
            if (waiting < 2)
                return;
            typing.stop();
            part<QLineEdit>(*dialog_, "Edit1")->setText(QString::fromLatin1(user));
            auto* edit = part<QLineEdit>(*dialog_, "Edit2");
            edit->setText(QString::fromLatin1(password));
            if (pressing)
                pressing();
            QTest::keyClick(edit, Qt::Key_Return);
        });
        typing.start(1);
        main_->show();
        // The window manager's part: the main window becomes active.
        auto* timer = part<QTimer>(*main_, "Timer1");
        const bool checked = waitUntil([&] {
            if (!main_->isActiveWindow())
                main_->activateWindow();
            return timer->isActive() || !main_->isVisible();
        });
        return checked && main_->isVisible() ? nullptr : "the sign-in did not reach the main window's first check";
    }

    // The working window a menu entry opens, shown, its events run.
    template <typename Window>
    Window* openFromMenu(const char* action)
    {
        part<QAction>(*main_, action)->trigger();
        Window* window = main_->findChild<Window*>();
        if (window == nullptr || !waitUntil([window] { return window->isVisible(); }))
            return nullptr;
        waitUntil([] { return false; }, 50); // what its first show queued
        return window;
    }

private:
    Accepting servidor_;
    std::unique_ptr<nubora::Tmain> main_;
    std::unique_ptr<nubora::Tlogin> dialog_;
};

// Whether a grid's first column shows 'text' in one of its rows.
bool lists(const nubora::widgets::DataGrid& grid, const QString& text)
{
    const QAbstractItemModel* model = grid.model();
    for (int row = 0; row < model->rowCount(); ++row)
        if (model->index(row, 0).data().toString() == text)
            return true;
    return false;
}

// Clicks the row of 'text' in a grid's first column, as a user picks it;
// false when the grid does not list it.
bool clickRow(nubora::widgets::DataGrid& grid, const QString& text)
{
    const QAbstractItemModel* model = grid.model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data().toString() != text)
            continue;
        grid.scrollTo(index);
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(index).center());
        return grid.currentIndex().row() == row;
    }
    return false;
}

// Types 'text' into a line edit key by key, replacing what it held.
void type(QLineEdit& box, const QString& text)
{
    box.setFocus();
    box.selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, text);
}

// The end of a step's benchmark: the first box a window showed, or what
// went wrong, stops it; else its figures.
void finish(benchmark::State& state, StepFigures& figures, const char* wrong, const char* timeCounter)
{
    if (boxShown(state))
        return;
    if (wrong != nullptr) {
        skip(state, wrong);
        return;
    }
    figures.report(timeCounter);
}

void BM_SignIn(benchmark::State& state)
{
    Shared& s = shared();
    fillLog(int(state.range(0)));
    bench::run(s.raw, "TRUNCATE TABLE reboot");
    seedUsers(1);
    const std::uint64_t records = scalar("SELECT COUNT(*) FROM log");
    StepFigures figures(state);
    const char* wrong = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ProgramRun run;
            // From the login dialog's show to the first check.
            figures.begin(run.main().connection());
            bool resumed = false;
            wrong = run.signIn(vendedor(1).c_str(), kPassword, [&] {
                resumed = true;
                figures.resume();
            });
            if (resumed)
                figures.pause();
            figures.end();
            if (wrong == nullptr && run.main().loginRecord().recordCount() != 1)
                wrong = "tlog holds records besides this run's";
        }
        state.ResumeTiming();
        if (wrong != nullptr || !s.boxes.empty())
            break;
    }
    if (wrong == nullptr && s.boxes.empty() && scalar("SELECT COUNT(*) FROM log") != records + state.iterations())
        wrong = "a sign-in did not write one login record";
    s.logRows = -1; // each sign-in added a record
    finish(state, figures, wrong, "signin_ms");
}

// The administrator signed in through the login dialog, the window of the
// menu entry 'action' open; nullptr and 'wrong' set when either fails.
template <typename Window>
Window* adminWindow(ProgramRun& run, const char* action, const char*& wrong)
{
    wrong = run.signIn(kAdmin, kAdminPassword, {});
    if (wrong != nullptr)
        return nullptr;
    auto* window = run.openFromMenu<Window>(action);
    if (window == nullptr)
        wrong = "the menu entry opened no window";
    return window;
}

// The reason dialog on screen, nullptr when none is.
nubora::Tcomentarios* reasonDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<nubora::Tcomentarios*>(w); dialog != nullptr && dialog->isVisible())
            return dialog;
    return nullptr;
}

// "¿Quien esta conectado?" as the administrator uses it to block a
// Vendedor: the user's row picked in the users list, "Bloquear usuario",
// the reason typed (outside the clock), "Aceptar", until the blocked list
// shows the user. A Vendedor of their own each iteration.
void BM_Block(benchmark::State& state)
{
    Shared& s = shared();
    fillLog(int(state.range(0)));
    bench::run(s.raw, "TRUNCATE TABLE reboot");
    seedUsers(int(state.max_iterations));
    StepFigures figures(state);
    const char* wrong = nullptr;
    {
        ProgramRun run;
        auto* window = adminWindow<nubora::Tquien>(run, "Quienestaconectado1", wrong);
        int i = 0;
        for (auto _ : state) {
            state.PauseTiming();
            if (window == nullptr || !s.boxes.empty())
                break;
            const QString user = QString::fromStdString(vendedor(++i));
            auto* users = part<nubora::widgets::DataGrid>(*window, "DBGrid2");
            auto* blocked = part<nubora::widgets::DataGrid>(*window, "DBGrid3");
            if (!clickRow(*users, user)) {
                wrong = "the users list does not show the Vendedor to block";
                break;
            }
            figures.begin(run.main().connection());
            figures.resume();
            QTest::mouseClick(part<QPushButton>(*window, "Button1"), Qt::LeftButton);
            nubora::Tcomentarios* dialog = reasonDialog();
            figures.pause();
            if (dialog == nullptr) {
                figures.end();
                wrong = "\"Bloquear usuario\" opened no reason dialog";
                break;
            }
            auto* reason = part<QPlainTextEdit>(*dialog, "Memo1");
            reason->setFocus();
            QTest::keyClicks(reason, QStringLiteral("Turno terminado sin corte de caja"));
            figures.resume();
            QTest::mouseClick(part<QPushButton>(*dialog, "Button1"), Qt::LeftButton);
            const bool shown = waitUntil([&] { return lists(*blocked, user) || !s.boxes.empty(); });
            figures.pause();
            figures.end();
            if (!shown) {
                wrong = "the blocked list does not show the user blocked";
                break;
            }
            state.ResumeTiming();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (wrong == nullptr && s.boxes.empty() &&
        scalar("SELECT COUNT(*) FROM reboot WHERE id = '3' AND usuario LIKE 'caja%'") !=
            std::uint64_t(state.iterations()))
        wrong = "a block did not write one suspension";
    s.logRows = -1; // the administrator's sign-in added a record
    finish(state, figures, wrong, "block_ms");
}

// "Administrar usuarios" as the administrator adds a Vendedor: "Nuevo",
// the entries typed key by key (outside the clock), "Aceptar Usuario",
// until the window is browsing again with the new user listed. A name of
// its own each iteration.
void BM_UserSave(benchmark::State& state)
{
    Shared& s = shared();
    fillLog(int(state.range(0)));
    bench::run(s.raw, "TRUNCATE TABLE reboot");
    seedUsers(1);
    StepFigures figures(state);
    const char* wrong = nullptr;
    {
        ProgramRun run;
        auto* window = adminWindow<nubora::Tusuarios>(run, "Adminusuarios1", wrong);
        int i = 0;
        for (auto _ : state) {
            state.PauseTiming();
            if (window == nullptr || !s.boxes.empty())
                break;
            const QString user = QStringLiteral("nuevo%1").arg(++i);
            auto* panel1 = part<QWidget>(*window, "Panel1");
            auto* panel2 = part<QWidget>(*window, "Panel2");
            auto* list = part<nubora::widgets::DataGrid>(*window, "DBGrid1");
            figures.begin(run.main().connection());
            figures.resume();
            QTest::mouseClick(part<QPushButton>(*window, "Button1"), Qt::LeftButton);
            figures.pause();
            if (!panel2->isVisible() || !s.boxes.empty()) {
                figures.end();
                wrong = "\"Nuevo\" did not show the entry panel";
                break;
            }
            const struct {
                const char* edit;
                QString text;
            } entries[] = {{"Edit1", QStringLiteral("Vendedora %1").arg(i)},
                           {"Edit2", QStringLiteral("55 0000 %1").arg(1000 + i)},
                           {"Edit3", QStringLiteral("nuevo%1@tienda.mx").arg(i)},
                           {"Edit4", user},
                           {"Edit5", QStringLiteral("Nuevo2026")}};
            for (const auto& e : entries)
                type(*part<QLineEdit>(*window, e.edit), e.text);
            auto* group = part<QComboBox>(*window, "ComboBox1");
            group->setFocus();
            for (int k = 0; k <= group->count() && group->currentText() != QLatin1String("Vendedor"); ++k)
                QTest::keyClick(group, Qt::Key_Down);
            figures.resume();
            QTest::mouseClick(part<QPushButton>(*window, "Button4"), Qt::LeftButton);
            const bool browsing = waitUntil([&] {
                return (panel1->isVisible() && !panel2->isVisible() && lists(*list, user)) || !s.boxes.empty();
            });
            figures.pause();
            figures.end();
            if (!browsing) {
                wrong = "\"Aceptar Usuario\" did not go back to browsing with the user listed";
                break;
            }
            state.ResumeTiming();
        }
    }
    if (wrong == nullptr && s.boxes.empty() &&
        scalar("SELECT COUNT(*) FROM users WHERE usuario LIKE 'nuevo%' AND grupo = 'Vendedor'") !=
            std::uint64_t(state.iterations()))
        wrong = "a save did not store its user once";
    s.logRows = -1; // the administrator's sign-in added a record
    finish(state, figures, wrong, "save_ms");
}

// The steps measured with a history in log, each by its time counter.
struct Step {
    const char* benchmark;
    void (*run)(benchmark::State&);
    const char* counter;
    const char* what;
};
const Step kSteps[] = {{"BM_SignIn", BM_SignIn, "signin_ms", "sign-in"},
                       {"BM_Block", BM_Block, "block_ms", "block"},
                       {"BM_UserSave", BM_UserSave, "save_ms", "user save"}};

// The sizes of log the steps run with: NUBORA_BENCH_HISTORY (numbers
// apart by blanks or commas), else none and 1000000 (NUBORA_BENCH_LOG
// below 100000 is used in its place).
std::vector<int> historySizes()
{
    const char* value = std::getenv("NUBORA_BENCH_HISTORY");
    if (value == nullptr || *value == '\0')
        return {0, logSize() >= 100000 ? 1000000 : logSize()};
    std::vector<int> sizes;
    for (const QString& size :
         QString::fromLatin1(value).split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts)) {
        bool number = false;
        sizes.push_back(size.toInt(&number));
        if (!number || sizes.back() < 0)
            throw std::runtime_error("NUBORA_BENCH_HISTORY: not a number of records: " + size.toStdString());
    }
    return sizes;
}

void printSummary(const bench::SummaryReporter& reporter)
{
    std::printf("\nSummary:\n");
    for (const auto& [name, time] : reporter.times)
        if (time.counters.count(bench::kRawTime) != 0 && time.counters.count(bench::kRawCpu) != 0)
            bench::printRatio(name, time);
    // The sign-in, the block and the user save: each size of log, and the
    // largest over the smallest.
    for (const Step& step : kSteps) {
        const bench::SummaryReporter::Time* smallest = nullptr;
        const bench::SummaryReporter::Time* largest = nullptr;
        for (const auto& [name, time] : reporter.times) {
            if (name.rfind(std::string(step.benchmark) + "/", 0) != 0 || !time.counters.contains("log_rows"))
                continue;
            const auto& c = time.counters;
            std::printf("  %s with %.0f records in log: %.1f ms, peak resident %.1f MB, server sent %.1f kB, "
                        "read %.0f rows\n",
                        step.what, c.at("log_rows"), c.at(step.counter), c.at("peak_rss_mb"), c.at("server_sent_kb"),
                        c.at("server_rows_read"));
            if (smallest == nullptr || c.at("log_rows") < smallest->counters.at("log_rows"))
                smallest = &time;
            if (largest == nullptr || c.at("log_rows") > largest->counters.at("log_rows"))
                largest = &time;
        }
        if (smallest != nullptr && largest != smallest)
            std::printf("  %s, %.0f records over %.0f: %.2fx the time, %.2fx the peak resident memory\n", step.what,
                        largest->counters.at("log_rows"), smallest->counters.at("log_rows"),
                        largest->counters.at(step.counter) / smallest->counters.at(step.counter),
                        largest->counters.at("peak_rss_mb") / smallest->counters.at("peak_rss_mb"));
    }
}

} // namespace

int main(int argc, char** argv)
{
    bench::offscreenUnlessSet();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    Shared& s = shared();
    nubora::widgets::setBoxSink([&s](const nubora::widgets::Box& box) { s.boxes.push_back(box.text.toStdString()); });

    benchmark::RegisterBenchmark("BM_Export", BM_Export)
        ->ArgNames({"records", "grid"})
        ->Args({logSize(), 1})
        ->Args({logSize(), 0})
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Tick", BM_Tick)
        ->ArgName("reboot_rows")
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    try {
        for (const Step& step : kSteps) {
            auto* family = benchmark::RegisterBenchmark(step.benchmark, step.run)->ArgName("log_rows");
            for (const int rows : historySizes())
                family->Arg(rows);
            family->Iterations(iterationsAProcess())->Unit(benchmark::kMillisecond)->UseRealTime();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "app_bench: %s\n", e.what());
        return 2;
    }
    return bench::runBenchmarks(
        "app_bench", argc, argv,
        [&s] {
            s.load("app_bench", 1);
            s.folder = std::make_unique<QTemporaryDir>();
            if (!s.folder->isValid() || !QDir::setCurrent(s.folder->path()))
                throw std::runtime_error("no folder to export into");
        },
        [](const bench::SummaryReporter& reporter) { printSummary(reporter); },
        [&s] {
            s.folder.reset();
            s.close();
        });
}
