// db1 when the server goes away under it: stopped and started, killed, hung.
// The test has a server of its own, since it stops it; every case runs on
// an encrypted session and on a plain one, whose client library reports a
// lost session with codes of its own. And the test's own sessions, which
// give up on a silent server within their own bounds.
#include "data_fixture.h"
#include "ownserver.h"
#include "query.h"
#include "table.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

using nubora::data::Connection;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::errorOf;
using nubora::test::OwnServer;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Transport {
    const char* name;
    OwnServer& (*server)();
    bool encrypted;
};

void PrintTo(const Transport& t, std::ostream* os) { *os << t.name; }

class Reconnect : public ::testing::TestWithParam<Transport> {
protected:
    Reconnect() : server(GetParam().server())
    {
        if (!server.isRunning()) server.start();
        auto sql = server.connect();
        sql.exec("DELETE FROM productos");
        sql.exec("INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa) VALUES "
                 "(1, 'P1', 'Tornillo', 2.5, 10, 'E1'), (2, 'P2', 'Tuerca', 1.5, 20, 'E1')");
        nubora::test::configure(db1, server.access(), OwnServer::database());
        db1.open();
        t1.setTableName("productos");
        t1.open();
    }

    void SetUp() override
    {
        Query q(db1, "q1");
        q.setSql("SHOW SESSION STATUS LIKE 'Ssl_cipher'");
        q.open();
        ASSERT_EQ(!q.fieldByName("Value").asString().isEmpty(), GetParam().encrypted) << "the session's transport";
    }
    ~Reconnect() override
    {
        server.resume();
        if (!server.isRunning()) server.start();
    }

    std::string stored(const char* column, int id)
    {
        return server.connect().scalar("SELECT " + std::string(column) + " FROM productos WHERE id = " +
                                       std::to_string(id)).value_or("NULL");
    }

    OwnServer& server;
    Connection db1;
    Table t1{db1, "t1"};
};

// However the server goes away, the session it ended is found so before
// the post is sent: the post tries a new session instead (refused at once
// while the server is away), and once the server is back the change that
// was pending is saved by the next post.
TEST_P(Reconnect, ThePendingChangeIsSavedWhenTheServerIsBack)
{
    struct Case {
        const char* name;
        void (OwnServer::*away)();
    };
    for (const Case c : {Case{"stopped", &OwnServer::stop}, Case{"killed", &OwnServer::kill}}) {
        SCOPED_TRACE(c.name);
        t1.first();
        t1.edit();
        t1.fieldByName("descripcion").setAsString(QStringLiteral("Tornillo cabeza plana ") + c.name);
        // Through a reference of its own: GCC's UndefinedBehaviorSanitizer
        // misreads a call through a member pointer on a reference member and
        // reports the fixture as a null pointer.
        OwnServer& own = server;
        (own.*c.away)();

        // While the server is away each try is one connect attempt, refused at once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto start = Clock::now();
            const std::string refused = errorOf([&] { t1.post(); });
            EXPECT_TRUE(refused.rfind("t1: Can't connect to server on '127.0.0.1'", 0) == 0) << refused;
            EXPECT_LT(secondsSince(start), 2.0);
            EXPECT_TRUE(db1.isLost());
            EXPECT_EQ(t1.state(), Table::State::Edit) << "the change stays pending";
            EXPECT_FALSE(t1.insertUnsettled());
        }
        EXPECT_EQ(t1.fieldByName("descripcion").asString(), QStringLiteral("Tornillo cabeza plana ") + c.name);

        server.start();
        EXPECT_EQ(errorOf([&] { t1.post(); }), "(no error)");
        EXPECT_FALSE(db1.isLost());
        EXPECT_EQ(t1.state(), Table::State::Browse);
        EXPECT_EQ(stored("descripcion", 1), std::string("Tornillo cabeza plana ") + c.name);
        EXPECT_EQ(t1.recordCount(), 2) << "the rows read before stay";
    }
}

// A statement is never sent twice on its own. One whose session the server
// ended while it ran fails, and only the caller's next call runs it again;
// one whose session was ended while idle goes once, on a new session.
TEST_P(Reconnect, AFailedStatementIsNeverRepeatedOnItsOwn)
{
    Query q(db1, "qx");
    q.setSql("SELECT CONNECTION_ID()");
    q.open();
    const std::string id = q.fields().at(0)->asString().toStdString();
    const std::string count = "SELECT COUNT(*) FROM productos WHERE cve_prod = 'P9'";
    q.setSql("INSERT INTO productos (cve_prod, descripcion, precio, cantidad, cve_empresa) SELECT 'P9', "
             "'Arandela', 1, 1, 'E1' FROM DUAL WHERE SLEEP(2) = 0");
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        server.connect().exec("KILL CONNECTION " + id);
    });
    EXPECT_NE(errorOf([&] { q.execSql(); }), "(no error)");
    killer.join();
    EXPECT_TRUE(db1.isLost());
    EXPECT_EQ(server.connect().scalar(count), "0");
    EXPECT_EQ(errorOf([&] { q.execSql(); }), "(no error)");
    EXPECT_EQ(server.connect().scalar(count), "1");

    q.setSql("SELECT CONNECTION_ID()");
    q.open();
    server.connect().exec("KILL CONNECTION " + q.fields().at(0)->asString().toStdString());
    q.setSql("UPDATE productos SET cantidad = cantidad + 1 WHERE cve_prod = 'P9'");
    EXPECT_EQ(errorOf([&] { q.execSql(); }), "(no error)");
    EXPECT_FALSE(db1.isLost());
    EXPECT_EQ(server.connect().scalar("SELECT cantidad FROM productos WHERE cve_prod = 'P9'"), "2.000");
}

// A hung server (it takes connections but never answers) costs one read
// timeout for the statement under way and one connect timeout for each
// try after it; then work goes on where it stopped.
TEST_P(Reconnect, AHungServerGivesAnErrorWithinTheTimeouts)
{
    Query q3(db1, "q3");
    q3.setSql("select * from productos where descripcion like ?", {"%Tu%"});
    server.hang();

    auto start = Clock::now();
    const std::string timedOut = errorOf([&] { q3.open(); });
    const double first = secondsSince(start);
    EXPECT_NE(timedOut.find("q3: Lost connection"), std::string::npos) << timedOut;
    EXPECT_GE(first, Connection::kReadTimeout - 1.0);
    EXPECT_LT(first, Connection::kReadTimeout + 3.0);
    EXPECT_TRUE(db1.isLost()) << "a timed-out session is of no more use";

    start = Clock::now();
    const std::string again = errorOf([&] { q3.open(); });
    const double second = secondsSince(start);
    EXPECT_TRUE(again.rfind("q3: ", 0) == 0) << again;
    EXPECT_LT(second, Connection::kConnectTimeout + 3.0) << again;

    server.resume();
    EXPECT_EQ(errorOf([&] { q3.open(); }), "(no error)");
    EXPECT_EQ(q3.recordCount(), 1);
    EXPECT_EQ(q3.fieldByName("descripcion").asString(), "Tuerca");
}

// ---------------------------------------------------------------------------
// The test's own sessions give up on a silent server within their bounds.
// Should one wait longer, a watchdog ends the silence (it closes the port,
// or resumes the server) and the test fails with its own message, not at
// CTest's limit.

// Runs 'rescue' once 'seconds' have passed, unless destroyed before.
class Watchdog {
public:
    Watchdog(double seconds, std::function<void()> rescue)
        : thread_([this, seconds, rescue = std::move(rescue)](std::stop_token stop) {
              std::unique_lock lock(mutex_);
              if (!wake_.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; })) {
                  if (!stop.stop_requested()) {
                      fired_ = true;
                      rescue();
                  }
              }
          })
    {
    }
    bool fired()
    {
        std::lock_guard lock(mutex_);
        return fired_;
    }

private:
    std::mutex mutex_;
    std::condition_variable_any wake_;
    bool fired_ = false;
    std::jthread thread_;   // last: stopped and joined first
};

// A loopback port that takes connections (the kernel completes them) and
// never reads or writes: no greeting ever comes.
class SilentPort {
public:
    SilentPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd_, 8) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("cannot listen on a loopback port");
        port_ = ntohs(address.sin_port);
    }
    ~SilentPort() { close(); }
    unsigned port() const { return port_; }
    // Every connection waiting on the port is reset.
    void close()
    {
        if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
    unsigned port_ = 0;
};

TEST(TestSession, GivesUpOnAPortThatNeverGreets)
{
    using nubora::test::SqlConnection;
    SilentPort silent;
    nubora::test::ServerAccess access{"127.0.0.1", silent.port(), "nadie", "x"};
    const double bound = SqlConnection::kConnectTimeout;
    Watchdog watchdog(bound + 5, [&] { silent.close(); });
    const auto start = Clock::now();
    std::string message = "(connected)";
    try {
        SqlConnection sql(access, {});
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    const double waited = secondsSince(start);
    EXPECT_FALSE(watchdog.fired()) << "the connect waited until the port closed, " << waited << " s: " << message;
    EXPECT_LT(waited, bound + 3) << message;
    EXPECT_NE(message.find("connect to 127.0.0.1:" + std::to_string(silent.port()) + " failed: "), std::string::npos)
        << message;
    EXPECT_NE(message.find("no answer within the test session's 10 s"), std::string::npos) << message;
}

TEST(TestSession, GivesUpOnAStatementOfAHungServer)
{
    OwnServer& server = OwnServer::instance();
    if (!server.isRunning()) server.start();
    nubora::test::SqlConnection sql(server.access(), {OwnServer::database(), "latin1", false, 2});
    server.hang();
    Watchdog watchdog(2 + 5, [&] { server.resume(); });
    const auto start = Clock::now();
    std::string message = "(answered)";
    try {
        sql.exec("SELECT 1");
    } catch (const std::runtime_error& e) {
        message = e.what();
    }
    const double waited = secondsSince(start);
    server.resume();
    EXPECT_FALSE(watchdog.fired()) << "the statement waited until the server resumed, " << waited << " s: "
                                   << message;
    EXPECT_LT(waited, 2 + 3) << message;
    EXPECT_NE(message.find("no answer within the test session's 2 s)\n  in: SELECT 1"), std::string::npos)
        << message;
}

// Each server starts only for the cases that run on it: CTest runs the
// plain cases as a test of their own, beside the encrypted ones.
INSTANTIATE_TEST_SUITE_P(Transport, Reconnect,
                         ::testing::Values(Transport{"Tls", &OwnServer::instance, true},
                                           Transport{"Plain", &OwnServer::withoutTls, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
