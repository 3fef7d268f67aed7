// db1 when the server goes away under it: stopped and started, killed, hung.
// The test has a server of its own, since it stops it; every case runs on
// an encrypted session and on a plain one, whose client library reports a
// lost session with codes of its own. And the test's own sessions, which
// give up on a silent server within their own bounds.
#include "data_fixture.h"
#include "messages.h"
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
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <stop_token>
#include <thread>
#include <utility>

using nubora::data::Connection;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::errorOf;
using nubora::test::OwnServer;
using nubora::test::SqlConnection;
using Clock = std::chrono::steady_clock;

namespace {

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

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
        if (!server.isRunning())
            server.start();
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
        if (!server.isRunning())
            server.start();
    }

    std::string stored(const char* column, int id)
    {
        return server.connect()
            .scalar("SELECT " + std::string(column) + " FROM productos WHERE id = " + std::to_string(id))
            .value_or("NULL");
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
// Sessions the server cuts off in other ways than by going away.

OwnServer& runningServer()
{
    OwnServer& server = OwnServer::instance();
    server.resume();
    if (!server.isRunning())
        server.start();
    return server;
}

// A row that another session holds in a transaction left open fails a save
// as a lock, after nubora's lock wait and well before its wait for an
// answer, in nubora's words: the session stays, the change stays pending,
// and it is saved once the row is free.
TEST(HeldRows, FailASaveAsALockWithinTheLockWait)
{
    OwnServer& server = runningServer();
    SqlConnection sql = server.connect();
    sql.exec("DELETE FROM productos");
    sql.exec("INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa) VALUES "
             "(1, 'P1', 'Tornillo', 2.5, 10, 'E1')");
    Connection db1;
    nubora::test::configure(db1, server.access(), OwnServer::database());
    db1.open();
    Table t1(db1, "t1");
    t1.setTableName("productos");
    t1.open();
    SqlConnection holder = server.connect();
    holder.exec("BEGIN");
    holder.exec("SELECT COUNT(*) FROM productos FOR UPDATE");

    t1.edit();
    t1.fieldByName("descripcion").setAsString(QStringLiteral("Tornillo largo"));
    const auto start = Clock::now();
    const std::string held = errorOf([&] { t1.post(); });
    const double waited = secondsSince(start);
    EXPECT_EQ(held, "t1: " + nubora::data::messages::rowsHeld().toStdString());
    EXPECT_GE(waited, Connection::kLockWaitTimeout - 0.5);
    EXPECT_LT(waited, Connection::kLockWaitTimeout + 3.0);
    EXPECT_EQ(db1.trouble(), Connection::Trouble::RowsHeld);
    EXPECT_FALSE(db1.isLost());
    EXPECT_EQ(t1.state(), Table::State::Edit);

    holder.exec("ROLLBACK");
    EXPECT_EQ(errorOf([&] { t1.post(); }), "(no error)");
    EXPECT_EQ(db1.trouble(), Connection::Trouble::None);
    EXPECT_EQ(sql.scalar("SELECT descripcion FROM productos WHERE id = 1"), "Tornillo largo");
}

// The reconnect of a session whose account the server no longer takes
// (its password changed, then the session ended) gives up on it for good,
// for the profile's account and a user's own alike: every statement fails
// at once in nubora's words, and no connect reaches the server again, not
// even once the old password would open the account again.
TEST(RefusedAccount, IsGivenUpOnForGood)
{
    OwnServer& server = runningServer();
    const std::string password = "Rf" + std::to_string(std::random_device()()) + "x";
    const std::string account = "'nbt_rf'@'127.0.0.1'";
    const auto deniedSoFar = [&] {
        return server.connect()
            .scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS WHERE VARIABLE_NAME = "
                    "'ACCESS_DENIED_ERRORS'")
            .value_or("?");
    };
    for (const bool own : {false, true}) {
        SCOPED_TRACE(own ? "a user's own account" : "the profile's account");
        server.administer("DROP USER IF EXISTS " + account + "; CREATE USER " + account + " IDENTIFIED BY '" +
                          password + "'; GRANT SELECT ON nbt_own.* TO " + account + ";");
        nubora::test::ServerAccess access = server.access();
        access.user = "nbt_rf";
        access.password = password;
        Connection db;
        nubora::test::configure(db, access, OwnServer::database());
        if (own) {
            Connection session;
            session.copySettings(db);
            session.setLogin(QStringLiteral("nbt_rf"));
            session.setPassword(QString::fromStdString(password));
            session.open();
            db.takeOverSession(session);
        } else {
            db.open();
        }
        Query q(db, "qreboot");
        q.setSql("SELECT CONNECTION_ID()");
        q.open();
        const std::string id = q.fields().at(0)->asString().toStdString();
        server.administer("ALTER USER " + account + " IDENTIFIED BY 'otra-" + password + "'; KILL CONNECTION " + id +
                          ";");

        const std::string refused = "qreboot: " + nubora::data::messages::accountRefused(own).toStdString();
        EXPECT_EQ(errorOf([&] { q.reopen("SELECT 1"); }), refused);
        EXPECT_TRUE(db.accountRefused());
        EXPECT_EQ(db.trouble(), Connection::Trouble::AccountRefused);
        server.administer("ALTER USER " + account + " IDENTIFIED BY '" + password + "';");
        const std::string denied = deniedSoFar();
        const auto start = Clock::now();
        EXPECT_EQ(errorOf([&] { q.reopen("SELECT 1"); }), refused);
        EXPECT_EQ(errorOf([&] { db.open(); }), nubora::data::messages::accountRefused(own).toStdString());
        EXPECT_LT(secondsSince(start), 0.5);
        EXPECT_EQ(deniedSoFar(), denied) << "a connect reached the server";
        EXPECT_FALSE(db.isConnected());
    }
    server.administer("DROP USER IF EXISTS " + account + ";");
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
        : thread_([this, seconds, rescue = std::move(rescue)](const std::stop_token& stop) {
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
    std::jthread thread_; // last: stopped and joined first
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
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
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
    if (!server.isRunning())
        server.start();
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
    EXPECT_FALSE(watchdog.fired()) << "the statement waited until the server resumed, " << waited << " s: " << message;
    EXPECT_LT(waited, 2 + 3) << message;
    EXPECT_NE(message.find("no answer within the test session's 2 s)\n  in: SELECT 1"), std::string::npos) << message;
}

// ---------------------------------------------------------------------------
// A connection whose profile names several hosts. Two servers of this
// binary's own stand in for two nodes of a cluster: A, the first host, and
// B, each with the account nbt_fo and the database nbt_own.

class Failover : public ::testing::Test {
protected:
    Failover() : a(OwnServer::withoutTls()), b(OwnServer::instance())
    {
        for (OwnServer* s : {&a, &b}) {
            s->resume();
            if (!s->isRunning())
                s->start();
            s->administer("CREATE USER IF NOT EXISTS 'nbt_fo'@'127.0.0.1' IDENTIFIED BY '" + password() +
                          "'; GRANT ALL PRIVILEGES ON nbt_own.* TO 'nbt_fo'@'127.0.0.1';");
        }
        nubora::test::configure(db, access(a), OwnServer::database());
        db.setOtherHosts({hostOf(b)});
    }
    ~Failover() override
    {
        for (OwnServer* s : {&a, &b}) {
            s->resume();
            if (!s->isRunning())
                s->start();
        }
    }

    static const std::string& password()
    {
        static const std::string word = [] {
            std::random_device random;
            const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
            std::string w;
            for (int i = 0; i < 24; ++i)
                w += letters[random() % (sizeof letters - 1)];
            return w;
        }();
        return word;
    }
    static nubora::test::ServerAccess access(const OwnServer& s)
    {
        return {s.access().host, s.access().port, "nbt_fo", password()};
    }
    static QString hostOf(const OwnServer& s) { return "127.0.0.1:" + QString::number(s.access().port); }

    // The port of the server the session is on, read through it.
    unsigned onPort()
    {
        Query q(db, "q");
        q.setSql("SELECT @@port");
        q.open();
        return q.fields().at(0)->asString().toUInt();
    }
    // onPort(), and the error of reading it.
    std::pair<unsigned, std::string> portOrError()
    {
        unsigned port = 0;
        const std::string error = errorOf([&] { port = onPort(); });
        return {port, error};
    }

    OwnServer& a;
    OwnServer& b;
    Connection db;
};

// A session whose host went away goes on with the next host by itself, at
// the next statement and without an error, round from the last host to
// the first; open() starts with the first host again. When no host takes
// it, the error names each; a server that refuses the account ends the
// attempt.
TEST_F(Failover, ALostSessionGoesOnWithTheNextHostAndAnOpenWithTheFirst)
{
    const unsigned portA = a.access().port, portB = b.access().port;
    db.open();
    EXPECT_EQ(onPort(), portA);
    EXPECT_EQ(db.sessionHost(), db.host());

    struct Case {
        const char* name;
        OwnServer* away;
        void (OwnServer::*leave)();
        unsigned then; // the port of the host the session goes on with
    };
    for (const Case c : {Case{"A stopped", &a, &OwnServer::stop, portB}, Case{"B killed", &b, &OwnServer::kill, portA},
                         Case{"A killed", &a, &OwnServer::kill, portB}}) {
        SCOPED_TRACE(c.name);
        OwnServer& away = *c.away;
        (away.*c.leave)();
        EXPECT_EQ(portOrError(), std::make_pair(c.then, std::string("(no error)")));
        EXPECT_FALSE(db.isLost());
        away.start();
    }
    EXPECT_EQ(db.sessionHost(), hostOf(b));
    db.close();
    db.open();
    EXPECT_EQ(onPort(), portA) << "the first host again";

    a.stop();
    b.stop();
    const auto start = Clock::now();
    const auto [port, error] = portOrError();
    EXPECT_EQ(error.rfind("q: Can't connect to server on '127.0.0.1' (", 0), 0u) << error;
    EXPECT_TRUE(error.ends_with(")\rTampoco respondió el otro servidor del perfil: " + hostOf(b).toStdString()))
        << error;
    EXPECT_LT(secondsSince(start), 2.0);
    EXPECT_TRUE(db.isLost());
    b.start();
    EXPECT_EQ(portOrError(), std::make_pair(portB, std::string("(no error)")));
    a.start();

    // An account that only B has: A refuses it, and B is not asked.
    b.administer("CREATE USER IF NOT EXISTS 'nbt_fo_b'@'127.0.0.1' IDENTIFIED BY '" + password() + "'");
    db.close();
    db.setLogin("nbt_fo_b");
    const std::string refused = errorOf([&] { db.open(); });
    EXPECT_EQ(refused.rfind("Access denied for user 'nbt_fo_b'", 0), 0u) << refused;
    EXPECT_TRUE(db.refusedCredentials());
    EXPECT_FALSE(db.isConnected());
}

// Under a user's own server account (the session taken over after the
// profile's): the hosts go with it, and the new session on the next host
// runs under the user's account.
TEST_F(Failover, AUsersOwnAccountGoesOnWithTheNextHostToo)
{
    for (OwnServer* s : {&a, &b})
        s->administer("CREATE USER IF NOT EXISTS 'nbt_fo_caja'@'127.0.0.1' IDENTIFIED BY '" + password() +
                      "'; GRANT SELECT ON nbt_own.* TO 'nbt_fo_caja'@'127.0.0.1';");
    db.open();
    Connection own;
    own.copySettings(db);
    own.setLogin("nbt_fo_caja");
    own.setPassword(QString::fromStdString(password()));
    own.open();
    db.takeOverSession(own);
    EXPECT_EQ(db.hosts(), (QStringList{"127.0.0.1", hostOf(b)}));
    a.kill();
    EXPECT_EQ(portOrError(), std::make_pair(b.access().port, std::string("(no error)")));
    Query q(db, "q");
    q.setSql("SELECT CURRENT_USER()");
    q.open();
    EXPECT_EQ(q.fields().at(0)->asString(), "nbt_fo_caja@127.0.0.1");
}

// The first host waits as a single host does; a further one only while
// the connect's limit lasts, and no host is begun after it.
TEST_F(Failover, AConnectOverSeveralHostsStaysWithinItsLimit)
{
    SilentPort first, second;
    db.setPort(QString::number(first.port()));
    db.setOtherHosts({"127.0.0.1:" + QString::number(second.port()), hostOf(b)});
    Watchdog watchdog(Connection::kFailoverLimit + Connection::kConnectTimeout + 10, [&] {
        first.close();
        second.close();
    });
    auto start = Clock::now();
    const std::string error = errorOf([&] { db.open(); });
    const double waited = secondsSince(start);
    EXPECT_GE(waited, Connection::kFailoverLimit - 1.0) << error;
    EXPECT_LT(waited, Connection::kFailoverLimit + 3.0) << error;
    EXPECT_NE(error.find("\rTampoco respondió el otro servidor del perfil: 127.0.0.1:" + std::to_string(second.port())),
              std::string::npos)
        << error;
    EXPECT_FALSE(db.isConnected());

    db.setOtherHosts({hostOf(b)});
    start = Clock::now();
    EXPECT_EQ(errorOf([&] { db.open(); }), "(no error)");
    EXPECT_LT(secondsSince(start), Connection::kConnectTimeout + 3.0);
    EXPECT_EQ(onPort(), b.access().port);
    EXPECT_FALSE(watchdog.fired());
}

// An INSERT whose answer was lost on A, which then died, is tried again on
// B. B has a session of the very thread id that sent it on A (every server
// numbers its own): it is not waited for, and the row, which A never
// stored, is inserted on B once.
TEST_F(Failover, AWriteLostOnOneServerIsNotWaitedForOnAnother)
{
    const auto session = [](const OwnServer& s) {
        return std::make_unique<SqlConnection>(access(s), SqlConnection::Options{OwnServer::database()});
    };
    auto onA = session(a), onB = session(b);
    for (SqlConnection* c : {onA.get(), onB.get()}) {
        c->exec("DROP TABLE IF EXISTS fo_visita");
        c->exec("CREATE TABLE fo_visita (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20))");
    }
    onA->exec("DROP TABLE IF EXISTS fo_cerrojo");
    onA->exec("CREATE TABLE fo_cerrojo (n INT)");
    onA->exec("INSERT INTO fo_cerrojo VALUES (0)");
    onA->exec("CREATE TRIGGER fo_espera BEFORE INSERT ON fo_visita FOR EACH ROW UPDATE fo_cerrojo SET n = n + 1");

    // A's thread ids past B's, so that B has yet to give the one that sends.
    const auto idOf = [](SqlConnection& c) { return std::stoull(c.scalar("SELECT CONNECTION_ID()").value()); };
    const unsigned long long bNow = idOf(*onB);
    for (int i = 0; i < 5000 && idOf(*onA) <= bNow + 5; ++i)
        onA = session(a);
    db.setReadTimeout(2);
    db.open();
    Table t(db, "t1");
    t.setTableName("fo_visita");
    t.open();
    t.insert();
    t.fieldByName("nombre").setAsString("Ana");
    onA->exec("BEGIN");
    onA->exec("UPDATE fo_cerrojo SET n = 0");
    const std::string lost = errorOf([&] { t.post(); });
    EXPECT_NE(lost.find("t1: Lost connection"), std::string::npos) << lost;
    ASSERT_TRUE(t.insertUnsettled());
    const std::uint64_t sender = db.lastSent().session;
    a.kill();

    std::unique_ptr<SqlConnection> same;
    for (int i = 0; i < 5000 && !same; ++i) {
        auto c = session(b);
        const unsigned long long id = idOf(*c);
        ASSERT_LE(id, sender) << "B went past the thread id that sent the INSERT on A";
        if (id == sender)
            same = std::move(c);
    }
    ASSERT_TRUE(same);

    const auto start = Clock::now();
    EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
    EXPECT_LT(secondsSince(start), 1.5) << "waited for B's session of that id";
    EXPECT_EQ(db.sessionHost(), hostOf(b));
    EXPECT_EQ(onB->scalar("SELECT COUNT(*) FROM fo_visita WHERE nombre = 'Ana'"), "1");
    onB->exec("DROP TABLE fo_visita");
}

// Each server starts only for the cases that run on it: CTest runs the
// plain cases as a test of their own, beside the encrypted ones.
INSTANTIATE_TEST_SUITE_P(Transport, Reconnect,
                         ::testing::Values(Transport{"Tls", &OwnServer::instance, true},
                                           Transport{"Plain", &OwnServer::withoutTls, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
