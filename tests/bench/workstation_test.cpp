// The load tool's workstation sends what a signed-in nubora sends: the
// same statements in the same order. The whole program runs here, its
// windows driven as a user drives them (sign-in, the inventory, a search
// typed letter by letter, a product edited and saved, one supervision
// tick, "Salir"), and so does a bench::Workstation taking the same steps;
// both reach the server through a relay that notes every statement each
// session sends. Dates, times and the login record's id differ between the
// two runs and are read as placeholders, and so do the exit stamp's date and
// time, which are sent when they changed since the sign-in.
#include "catalog_fixture.h"

#include "cashier.h"
#include "profiles.h"
#include "simulated_workstation.h"
#include "ueproducto.h"
#include "workstation_fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

using nubora::test::part;
using nubora::test::ServerAccess;
using nubora::test::SqlConnection;

// A loopback relay to the test server that keeps, for each session in turn,
// the text of every statement (COM_QUERY) its client sends.
class StatementRelay {
public:
    explicit StatementRelay(const ServerAccess& server) : server_(server)
    {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0)
            throw std::runtime_error("the relay cannot listen");
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }

    ~StatementRelay()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }

    unsigned port() const { return port_; }

    // The statements of the sessions so far, one list a session.
    std::vector<std::vector<std::string>> sessions()
    {
        std::lock_guard lock(mutex_);
        return sessions_;
    }

private:
    void serve()
    {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            if (poll(&waiting, 1, 100) <= 0)
                continue;
            const int client = accept(listener_, nullptr, nullptr);
            const int upstream = socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(server_.port));
            inet_pton(AF_INET, server_.host.c_str(), &address.sin_addr);
            if (connect(upstream, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                close(client);
                close(upstream);
                continue;
            }
            {
                std::lock_guard lock(mutex_);
                sessions_.emplace_back();
            }
            relay(client, upstream);
            close(client);
            close(upstream);
        }
    }

    // One session at a time: nubora has one.
    void relay(int client, int upstream)
    {
        std::string fromClient;
        bool greeted = false;
        char buffer[65536];
        while (!stop_) {
            pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
            if (poll(both, 2, 100) <= 0)
                continue;
            for (int side = 0; side < 2; ++side) {
                if (!(both[side].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = read(both[side].fd, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                if (side == 1 && !greeted) {
                    hideTls(buffer, size_t(n));
                    greeted = true;
                }
                if (write(both[1 - side].fd, buffer, size_t(n)) != n)
                    return;
                if (side == 0) {
                    fromClient.append(buffer, size_t(n));
                    takePackets(fromClient);
                }
            }
        }
    }

    // The relay reads the statements, so the session must stay plain: in
    // the server's greeting (protocol 10: version, the server's text,
    // connection id, 8 bytes of scramble, a filler, then the low capability
    // flags) it clears CLIENT_SSL, as anyone between the two could.
    // nubora then goes on in plain, as it does with a server that offers
    // no TLS.
    static void hideTls(char* bytes, size_t size)
    {
        if (size < 5 || bytes[4] != 10)
            return;
        const char* end = static_cast<const char*>(memchr(bytes + 5, 0, size - 5));
        if (!end)
            return;
        const size_t flags = size_t(end - bytes) + 1 + 4 + 8 + 1;
        if (flags + 2 <= size)
            bytes[flags + 1] = char((unsigned char)bytes[flags + 1] & ~(CLIENT_SSL >> 8));
    }

    // A packet: three bytes of length, a sequence number, the payload; a
    // command opens a sequence (0), and COM_QUERY is 3.
    void takePackets(std::string& bytes)
    {
        while (bytes.size() >= 4) {
            const size_t length = size_t((unsigned char)bytes[0]) | size_t((unsigned char)bytes[1]) << 8 |
                                  size_t((unsigned char)bytes[2]) << 16;
            if (bytes.size() < 4 + length)
                return;
            if (bytes[3] == 0 && length > 0 && bytes[4] == 3) {
                std::lock_guard lock(mutex_);
                sessions_.back().push_back(bytes.substr(5, length - 1));
            }
            bytes.erase(0, 4 + length);
        }
    }

    ServerAccess server_;
    int listener_ = -1;
    unsigned port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::vector<std::vector<std::string>> sessions_;
};

// A statement with its run's own values read as placeholders.
std::string general(const std::string& statement)
{
    static const QRegularExpression date(QStringLiteral("'\\d{4}-\\d\\d-\\d\\d'"));
    static const QRegularExpression time(QStringLiteral("'\\d\\d:\\d\\d:\\d\\d'"));
    static const QRegularExpression logId(QStringLiteral("(`log` .*WHERE `id` = )\\d+"));
    // The exit stamp sends the date and time that changed since the sign-in.
    static const QRegularExpression stamp(
        QStringLiteral("(UPDATE `log` SET )(`fe_exit` = DATE, )?(`time_out` = TIME, )?"));
    QString s = QString::fromLatin1(statement.c_str());
    s.replace(date, QStringLiteral("DATE")).replace(time, QStringLiteral("TIME"));
    s.replace(logId, QStringLiteral("\\1ID")).replace(stamp, QStringLiteral("\\1"));
    return s.toStdString();
}

class WorkstationStatementsTest : public ::testing::Test {
protected:
    WorkstationStatementsTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        for (const char* table : {"productos", "empresas", "proveedores", "log", "users", "reboot"})
            sql.exec(std::string("DELETE FROM ") + table);
        for (const char* statement : nubora::test::kCatalogSql)
            sql.exec(statement);
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('jefe', " +
                 sql.quote(nubora::data::hashPassword("Jefe2026").toStdString()) + ", 'Admin')");
    }

    SqlConnection sql;
    nubora::widgets::BoxRecorder boxes;
};

TEST_F(WorkstationStatementsTest, SendsWhatTheProgramSends)
{
    const ServerAccess server = ServerAccess::fromEnvironment();
    StatementRelay relay(server);
    QStandardPaths::setTestModeEnabled(true);
    QFile::remove(nubora::signin::profilesPath());
    nubora::signin::ProfileFile(nubora::signin::profilesPath())
        .saveProfile({QStringLiteral("127.0.0.1"), QString::fromStdString(server.user),
                      QString::fromStdString(server.password), QString::number(relay.port()),
                      QString::fromStdString(nubora::test::TestDatabase::instance().name())});
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    QFile notes(nubora::kNotesFile);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Caja 1\n");
    notes.close();

    // The user, every 20 ms, one step at a time.
    int step = 0;
    QTimer hands;
    hands.setInterval(20);
    QObject::connect(&hands, &QTimer::timeout, [&] {
        QWidget* top = QApplication::activeModalWidget();
        nubora::Tmain* main = nubora::main;
        if (step == 0 && qobject_cast<nubora::Tservidor*>(top)) {
            auto* profiles = part<QComboBox>(top, "ComboBox1");
            profiles->setCurrentIndex(0);
            emit profiles->activated(0);
            part<QPushButton>(top, "Button2")->click();
            step = 1;
        } else if (step == 1 && qobject_cast<nubora::Tlogin*>(top)) {
            part<QLineEdit>(top, "Edit1")->setText("jefe");
            part<QLineEdit>(top, "Edit2")->setText("Jefe2026");
            step = 2;
            part<QPushButton>(top, "Button1")->click();
        } else if (step == 2 && !top && main && main->isActiveWindow() && part<QTimer>(main, "Timer1")->isActive()) {
            step = 3;
            nubora::Tainventario* w = nubora::test::openInventory(*main);
            const auto inventory = nubora::test::parts(w);
            QTest::mouseClick(inventory.Edit1, Qt::LeftButton);
            QTest::keyClicks(inventory.Edit1, "caf");
            nubora::test::selectResult(w, 1);
            auto* edit = nubora::test::press<nubora::Teproducto>(*main, inventory.Button3);
            const auto product = nubora::test::parts(edit);
            nubora::test::retype(product.DBEdit4, "9");
            nubora::test::choose(product.caja, "EMP02");
            nubora::test::choose(product.prove, "PRV01");
            QTest::mouseClick(product.Button1, Qt::LeftButton);
            nubora::test::settle();
            // One period of the supervision, made short, then "Salir".
            part<QTimer>(main, "Timer1")->setInterval(50);
        } else if (step == 3 && main) {
            const auto sessions = relay.sessions();
            if (!sessions.empty() && !sessions[0].empty() && sessions[0].back() == "select * from reboot") {
                step = 4;
                part<QTimer>(main, "Timer1")->stop();
                part<QAction>(main, "Salir1")->trigger();
            }
        }
    });
    hands.start();
    QTimer::singleShot(30000, qApp, [] { QCoreApplication::exit(3); });
    ASSERT_EQ(nubora::runProgram(), 0) << "the program's run did not end by itself at step " << step;
    hands.stop();
    ASSERT_EQ(step, 4);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());

    // The same steps at a simulated workstation, on the products as they
    // were before.
    sql.exec("UPDATE productos SET cantidad = 5, cve_empresa = 'EMP02', cve_prov = 'PRV02' WHERE id = 2");
    const nubora::signin::Workstation who = nubora::signin::lookupWorkstation();
    nubora::bench::Workstation ws({QStringLiteral("127.0.0.1"), QString::number(relay.port()),
                                   QString::fromStdString(nubora::test::TestDatabase::instance().name()),
                                   QString::fromStdString(server.user), QString::fromStdString(server.password)},
                                  QStringLiteral("jefe"), QStringLiteral("Jefe2026"), who.name, who.ipv4);
    ws.signIn();
    ASSERT_EQ(ws.activate(), nubora::bench::Workstation::Check::Clear);
    ws.openInventory();
    ws.clickSearch();
    for (const char c : std::string("caf"))
        ws.typeKey(QLatin1Char(c));
    ASSERT_TRUE(ws.selectResult(1));
    ASSERT_TRUE(ws.saveProduct(QStringLiteral("9"), 1, 0)); // EMP02, PRV01: the lists' second and first rows
    ASSERT_EQ(ws.tick(), nubora::bench::Workstation::Check::Clear);
    ws.signOut();
    QTest::qWait(300);

    const auto sessions = relay.sessions();
    ASSERT_EQ(sessions.size(), 2u);
    std::vector<std::string> program, simulated;
    for (const std::string& s : sessions[0])
        program.push_back(general(s));
    for (const std::string& s : sessions[1])
        simulated.push_back(general(s));
    EXPECT_EQ(simulated, program);
    // Of log the run reads its columns, and its own record by its key: no
    // statement reads the rows of earlier sign-ins.
    EXPECT_NE(std::find(program.begin(), program.end(), "SELECT * FROM `log` LIMIT 0"), program.end());
    static const QRegularExpression ownRecord(QStringLiteral("^SELECT .* FROM `log` WHERE `id` = ID$"));
    for (const std::string& statement : program)
        if (statement.find("FROM `log`") != std::string::npos) {
            EXPECT_TRUE(statement == "SELECT * FROM `log` LIMIT 0" ||
                        statement.starts_with("SELECT MAX(`id`) FROM `log`") ||
                        ownRecord.match(QString::fromStdString(statement)).hasMatch())
                << statement;
        }
}

} // namespace
