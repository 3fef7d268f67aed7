// The workstation's server profile file (hosts.sfl) with many profiles, on
// the way to the first window. No server is needed.
//
// The file holds NUBORA_BENCH_PROFILES profiles (60000 unless set) in its
// five sections, as saves write them, and the run measures:
//   BM_ListProfiles    the list of profiles (the keys of "Host")
//   BM_ServerWindow    the server selection window made, its list filled
//                      from the file beside the executable, and destroyed
//   BM_PickProfile     the five values of the last profile read, as picking
//                      it in the list does
// Each checks what it got (the count, the first and last keys, the values);
// a wrong result or an error box stops the benchmark and the program exits
// with 1.
#include "benchsupport.h"
#include "connection.h"
#include "messagebox.h"
#include "profiles.h"
#include "uservidor.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QString>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace bench = nubora::bench;
using nubora::bench::skip;
using nubora::signin::ProfileFile;
using nubora::signin::ServerProfile;

struct Shared {
    int profiles = 0;
    QString path; // hosts.sfl beside the executable, where the window looks
    std::vector<std::string> boxes;
};

Shared& shared()
{
    static Shared s;
    return s;
}

int profileCount()
{
    const QByteArray text = qgetenv("NUBORA_BENCH_PROFILES");
    if (text.isEmpty())
        return 60000;
    bool ok = false;
    const int count = text.toInt(&ok);
    if (!ok || count < 1)
        throw std::runtime_error("NUBORA_BENCH_PROFILES is not a count of profiles: " + text.toStdString());
    return count;
}

ServerProfile profile(int n)
{
    return {QStringLiteral("10.%1.%2.%3").arg(n / 65536).arg(n / 256 % 256).arg(n % 256),
            QStringLiteral("caja%1").arg(n), QStringLiteral("clave%1").arg(n), QStringLiteral("3306"),
            QStringLiteral("tienda%1").arg(n % 7)};
}

QString key(int n)
{
    const ServerProfile p = profile(n);
    return nubora::signin::profileKey(p.host, p.user);
}

const QString& text(const QString& value) { return value; }
QString text(const nubora::data::Secret& password) { return password.toText(); }

// The file as saves leave it, written at once: a save per profile would
// rewrite it every time. The passwords stand as typed, which reads the same
// without a key file.
void writeProfiles(const QString& path, int count)
{
    QByteArray bytes;
    const auto section = [&](const char* name, auto field) {
        bytes += '[';
        bytes += name;
        bytes += "]\n";
        for (int n = 0; n < count; ++n) {
            const ServerProfile p = profile(n);
            bytes += nubora::signin::profileKey(p.host, p.user).toLatin1() + '=' + text(p.*field).toLatin1() + '\n';
        }
    };
    section("Host", &ServerProfile::host);
    section("Usuario", &ServerProfile::user);
    section("Password", &ServerProfile::password);
    section("Puerto", &ServerProfile::port);
    section("Base", &ServerProfile::database);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

bool listsEveryProfile(const QStringList& keys)
{
    const int count = shared().profiles;
    return keys.size() == count && keys.front() == key(0) && keys.back() == key(count - 1);
}

void BM_ListProfiles(benchmark::State& state)
{
    const ProfileFile file(shared().path);
    for (auto _ : state) {
        const QStringList keys = file.keys(nubora::signin::kHostSection);
        if (!listsEveryProfile(keys))
            return skip(state, "the list is not every profile in file order");
    }
    state.counters["profiles"] = shared().profiles;
}

void BM_ServerWindow(benchmark::State& state)
{
    Shared& s = shared();
    nubora::data::Connection db1;
    for (auto _ : state) {
        const auto window = std::make_unique<nubora::Tservidor>(db1);
        if (!s.boxes.empty())
            return skip(state, s.boxes.front().c_str());
        const auto* list = window->findChild<QComboBox*>(QStringLiteral("ComboBox1"));
        if (!list || list->count() != s.profiles || list->itemText(s.profiles - 1) != key(s.profiles - 1))
            return skip(state, "the window does not list every profile");
    }
    state.counters["profiles"] = s.profiles;
}

void BM_PickProfile(benchmark::State& state)
{
    const int last = shared().profiles - 1;
    const ProfileFile file(shared().path);
    for (auto _ : state) {
        if (file.readProfile(key(last)) != profile(last))
            return skip(state, "the values read are not the profile's");
    }
    state.counters["profiles"] = shared().profiles;
}

} // namespace

BENCHMARK(BM_ListProfiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ServerWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickProfile)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt takes none of the benchmark's arguments.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("nubora"));

    Shared& s = shared();
    nubora::widgets::setBoxSink([&s](const nubora::widgets::Box& box) { s.boxes.push_back(box.text.toStdString()); });
    return bench::runBenchmarks(
        "profiles_bench", argc, argv,
        [&s] {
            s.profiles = profileCount();
            s.path = nubora::signin::profilesPath();
            std::fprintf(stderr, "profiles_bench: %d profiles in %s\n", s.profiles, qPrintable(s.path));
            writeProfiles(s.path, s.profiles);
        },
        [](const bench::SummaryReporter&) {}, [&s] { QFile::remove(s.path); });
}
