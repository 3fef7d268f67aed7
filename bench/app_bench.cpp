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
//                         the same statement over the C API and the same
//                         lines written with plain stdio. Counters: the
//                         page's size and the memory the export held at its
//                         peak beyond what the window held before
//   BM_Tick/R             one tick of the main window's timer (the
//                         suspension check) with R rows in reboot; raw: the
//                         same statement, its rows searched for the user
//   BM_SignIn/L           Return in the login dialog with L records in log
//                         (0 and 1000000; NUBORA_BENCH_LOG below 100000 is
//                         used instead), until the main window has run its
//                         first check; NUBORA_BENCH_SIGNINS sign-ins (4
//                         unless set). Counters: signin_ms; peak_rss_mb, the
//                         process's peak resident memory from the login
//                         dialog's show to the first check; held_mb, the
//                         resident memory the signed-in run holds beyond
//                         what the process held before; server_sent_kb, what
//                         the server sent the session for it. tools/bench
//                         signin runs each sign-in in a fresh process
// Every step checks what the windows did; a wrong result stops the
// benchmark and the program exits with 1.
#include "benchsupport.h"
#include "datagrid.h"
#include "datalayer.h"
#include "messagebox.h"
#include "signin.h"
#include "ulogin.h"
#include "ulogs.h"
#include "umain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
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
#include <memory>
#include <stdexcept>
#include <string>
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
// handful (one host name has the characters HTML escapes).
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
                   "('contador', '2026-01-06', '09:30:00', '2026-01-06', '09:30:00', 'oficina', '10.0.0.7', 'SI'),"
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

// What the exporter writes, line by line, from the C API's rows, with stdio.
void writeRaw(const char* path, const char* sql)
{
    MYSQL_RES* result = bench::storeResult(shared().raw, sql);
    std::FILE* out = std::fopen(path, "wb");
    if (out == nullptr)
        throw std::runtime_error(std::string("cannot write ") + path);
    const unsigned columns = mysql_num_fields(result);
    const MYSQL_FIELD* fields = mysql_fetch_fields(result);
    std::fputs("\r\nGenerado desde nubora - The Open Source POS System\r\n\r\n", out);
    std::fprintf(
        out, "<table border = \"1\" rows = \"%llu\" bordercolor=\"#000000\" cellspacing=\"0\" cellpadding=\"2\">\r\n",
        static_cast<unsigned long long>(mysql_num_rows(result)));
    std::fputs("<tr>\r\n", out);
    for (unsigned c = 0; c < columns; ++c)
        std::fprintf(out, "<th  >%s </th>\r\n", fields[c].name);
    std::fputs("</tr>\r\n", out);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long* lengths = mysql_fetch_lengths(result);
        std::fputs("<tr>\r\n", out);
        for (unsigned c = 0; c < columns; ++c) {
            std::fputs("<td nowrap  >", out);
            if (row[c] == nullptr || lengths[c] == 0)
                std::fputs("&nbsp", out);
            for (unsigned long i = 0; row[c] != nullptr && i < lengths[c]; ++i) {
                switch (row[c][i]) {
                case '<':
                    std::fputs("&lt;", out);
                    break;
                case '>':
                    std::fputs("&gt;", out);
                    break;
                case '&':
                    std::fputs("&amp;", out);
                    break;
                case '"':
                    std::fputs("&quot;", out);
                    break;
                case '\'':
                    std::fputs("&#39;", out);
                    break;
                default:
                    std::putc(row[c][i], out);
                }
            }
            std::fputs(" </td>\r\n", out);
        }
        std::fputs("</tr>\r\n", out);
    }
    std::fputs("</table>\r\n\r\nnubora - The Open Source POS System\r\n\r\n\r\n", out);
    std::fclose(out);
    mysql_free_result(result);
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
    const QString page = QDir::current().filePath(QStringLiteral("nubora-registro.html"));
    const std::string rawPage = QDir::current().filePath(QStringLiteral("raw.html")).toStdString();
    RawSide raw(state);
    std::size_t peak = 0;
    for (auto _ : state) {
        raw.iterate(
            [&] {
                malloc_trim(0);
                const std::size_t before = bench::residentBytes();
                bench::resetPeakResident();
                part<QPushButton>(window, "Button2")->click();
                bench::runQueuedCalls();
                const std::size_t held = bench::peakResidentBytes() - std::min(before, bench::peakResidentBytes());
                peak = std::max(peak, held);
            },
            [&] {
                writeRaw(rawPage.c_str(), "select usuario, fe_login, time_in, fe_exit, time_out, nhost, ip from log");
            });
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
    if (!q1->eof() || grid->currentIndex().row() != q1->recordCount() - 1) {
        skip(state, "the walk does not leave the records and the grid on the last one");
        return;
    }
    raw.report();
    state.counters["records"] = double(state.range(0));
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
    db.setDatabase(QString::fromLatin1(bench::kDatabase));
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

// ---- the sign-in --------------------------------------------------------------

// A counter of the session's on the server (Bytes_sent: what it sent the client).
double sessionStatus(nubora::data::Connection& connection, const char* variable)
{
    nubora::data::Query status(connection, QStringLiteral("status"));
    status.setSql(QStringLiteral("SHOW SESSION STATUS LIKE '%1'").arg(QString::fromLatin1(variable)));
    status.open();
    return status.fieldByName(QStringLiteral("Value")).asString().toDouble();
}

// Sign-ins a process: NUBORA_BENCH_SIGNINS, 4 unless set (tools/bench signin
// sets 1: each sign-in the first of a fresh process, as a cashier's is).
int signInsAProcess()
{
    const char* value = std::getenv("NUBORA_BENCH_SIGNINS");
    return value != nullptr && *value != '\0' ? std::max(1, std::stoi(value)) : 4;
}

void BM_SignIn(benchmark::State& state)
{
    Shared& s = shared();
    fillLog(int(state.range(0)));
    bench::run(s.raw, "TRUNCATE TABLE reboot");
    bench::run(s.raw, "DELETE FROM users");
    bench::run(s.raw, "INSERT INTO users (usuario, password, grupo) VALUES ('" + std::string(kUser) + "', '" +
                          nubora::data::hashPassword(QString::fromLatin1(kPassword)).toStdString() + "', 'Vendedor')");
    const std::uint64_t records = scalar("SELECT COUNT(*) FROM log");
    Accepting servidor;
    nubora::servidor = &servidor;
    double seconds = 0, peak = 0, held = 0, sent = 0;
    const char* wrong = nullptr;
    for (auto _ : state) {
        state.PauseTiming();
        auto main = std::make_unique<nubora::Tmain>();
        configure(main->connection());
        main->connection().open();
        auto dialog = std::make_unique<nubora::Tlogin>(main->connection(), main->loginRecord());
        dialog->setWorkstationLookup([] { return nubora::signin::Workstation{"caja-norte", "10.1.2.3"}; });
        QObject::connect(dialog.get(), &nubora::Tlogin::loginRecordOpened, main.get(),
                         &nubora::Tmain::loginRecordOpened);
        nubora::login = dialog.get();
        const double sentBefore = sessionStatus(main->connection(), "Bytes_sent");
        malloc_trim(0);
        const std::size_t before = bench::residentBytes();
        bench::resetPeakResident();
        std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
        bool resumed = false;
        // Types the credentials once the dialog waits for them (shown, the
        // server window gone, on a second tick: inside the dialog's own
        // loop), and presses Return.
        QTimer typing;
        int waiting = 0;
        QObject::connect(&typing, &QTimer::timeout, dialog.get(), [&] {
            waiting = dialog->isVisible() && !servidor.isVisible() ? waiting + 1 : 0;
            if (waiting < 2)
                return;
            typing.stop();
            part<QLineEdit>(*dialog, "Edit1")->setText(QString::fromLatin1(kUser));
            auto* password = part<QLineEdit>(*dialog, "Edit2");
            password->setText(QString::fromLatin1(kPassword));
            start = std::chrono::steady_clock::now();
            resumed = true;
            state.ResumeTiming();
            QTest::keyClick(password, Qt::Key_Return);
        });
        typing.start(1);
        main->show(); // runs the sign-in chain
        // The window manager's part: the main window becomes active.
        auto* timer = part<QTimer>(*main, "Timer1");
        if (!QTest::qWaitFor(
                [&] {
                    if (!main->isActiveWindow())
                        main->activateWindow();
                    return timer->isActive() || !main->isVisible();
                },
                30000) ||
            !main->isVisible())
            wrong = "the sign-in did not reach the main window's first check";
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (resumed)
            state.PauseTiming();
        peak = std::max(peak, double(bench::peakResidentBytes()));
        held = std::max(held, double(bench::residentBytes()) - double(before));
        // What the server sent from the connect's end to the first check,
        // the first status's own answer included and the second's not.
        sent = std::max(sent, sessionStatus(main->connection(), "Bytes_sent") - sentBefore);
        if (main->loginRecord().recordCount() != 1)
            wrong = "tlog holds records besides this run's";
        main.reset();
        dialog.reset();
        nubora::login = nullptr;
        QApplication::processEvents();
        state.ResumeTiming();
        if (wrong != nullptr || !s.boxes.empty())
            break;
    }
    nubora::servidor = nullptr;
    if (wrong == nullptr && scalar("SELECT COUNT(*) FROM log") != records + state.iterations())
        wrong = "a sign-in did not write one login record";
    s.logRows = -1; // each sign-in added a record
    if (boxShown(state))
        return;
    if (wrong != nullptr) {
        skip(state, wrong);
        return;
    }
    state.counters["log_rows"] = double(state.range(0));
    state.counters["signin_ms"] = seconds * 1e3 / double(state.iterations());
    state.counters["peak_rss_mb"] = peak / (1 << 20);
    state.counters["held_mb"] = held / (1 << 20);
    state.counters["server_sent_kb"] = sent / 1024;
}

void printSummary(const bench::SummaryReporter& reporter)
{
    std::printf("\nSummary:\n");
    for (const auto& [name, time] : reporter.times)
        if (time.counters.count(bench::kRawTime) != 0 && time.counters.count(bench::kRawCpu) != 0)
            bench::printRatio(name, time);
    // The sign-in: each size, and the largest over an empty log.
    const bench::SummaryReporter::Time* empty = nullptr;
    const bench::SummaryReporter::Time* largest = nullptr;
    for (const auto& [name, time] : reporter.times) {
        if (name.rfind("BM_SignIn", 0) != 0 || !time.counters.contains("log_rows"))
            continue;
        const auto& c = time.counters;
        std::printf("  sign-in with %.0f records in log: %.0f ms, peak resident %.1f MB, server sent %.1f kB\n",
                    c.at("log_rows"), c.at("signin_ms"), c.at("peak_rss_mb"), c.at("server_sent_kb"));
        if (c.at("log_rows") == 0)
            empty = &time;
        else if (largest == nullptr || c.at("log_rows") > largest->counters.at("log_rows"))
            largest = &time;
    }
    if (empty != nullptr && largest != nullptr)
        std::printf("  sign-in, %.0f records over none: %.2fx the time, %.2fx the peak resident memory\n",
                    largest->counters.at("log_rows"),
                    largest->counters.at("signin_ms") / empty->counters.at("signin_ms"),
                    largest->counters.at("peak_rss_mb") / empty->counters.at("peak_rss_mb"));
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
        ->ArgName("records")
        ->Arg(logSize())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("BM_Tick", BM_Tick)
        ->ArgName("reboot_rows")
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    const int large = logSize() >= 100000 ? 1000000 : logSize();
    benchmark::RegisterBenchmark("BM_SignIn", BM_SignIn)
        ->ArgName("log_rows")
        ->Arg(0)
        ->Arg(large)
        ->Iterations(signInsAProcess())
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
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
