// db1: connecting, the failures of a connect, and what the session is like
// once connected.
#include "busy.h"
#include "data_fixture.h"
#ifndef _WIN32
#include "ownserver.h"
#endif
#include "query.h"
#include "table.h"

using nubora::data::Connection;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::errorOf;
#ifndef _WIN32
using nubora::test::OwnServer;
#endif
using nubora::test::ServerAccess;
using nubora::test::TestDatabase;

namespace {

TEST(ConnectionProperties, AreCutTo255Characters)
{
    Connection db;
    const QString longText(300, QLatin1Char('h'));
    db.setHost(longText);
    db.setPort(longText);
    db.setDatabase(longText);
    db.setLogin(longText);
    EXPECT_EQ(db.host().size(), 255);
    EXPECT_EQ(db.port().size(), 255);
    EXPECT_EQ(db.database().size(), 255);
    EXPECT_EQ(db.login().size(), 255);
    EXPECT_EQ(Connection().port(), QStringLiteral("3306"));
}

TEST(ConnectionPort, ThatIsNoWholeNumberFailsBeforeAnythingIsSent)
{
    struct Case {
        const char* port;
        const char* message;
    };
    const Case cases[] = {
        {"abc", "'abc' is not a valid integer value"},
        {"33o6", "'33o6' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"3306.5", "'3306.5' is not a valid integer value"},
        {"99999999999", "'99999999999' is not a valid integer value"},
        {"70000", "'70000' no es un puerto válido: el puerto es un número de 0 a 65535"},
        {"-1", "'-1' no es un puerto válido: el puerto es un número de 0 a 65535"},
    };
    int busy = 0;
    nubora::data::setBusyHook([&](bool) { ++busy; });
    for (const Case& c : cases) {
        Connection db;
        nubora::test::configure(db, TestDatabase::instance().name());
        db.setPort(QString::fromUtf8(c.port));
        EXPECT_EQ(errorOf([&] { db.open(); }), c.message) << "port " << c.port;
        EXPECT_FALSE(db.isConnected());
    }
    nubora::data::setBusyHook({});
    EXPECT_EQ(busy, 0) << "a bad port must fail before any round trip";
}

// The client library's own text for a refused connect, from a plain attempt.
std::string clientRefusal(const ServerAccess& access, const char* password, unsigned port)
{
    MYSQL* m = mysql_init(nullptr);
    mysql_real_connect(m, access.host.c_str(), access.user.c_str(), password, nullptr, port, nullptr, 0);
    std::string text = mysql_error(m);
    mysql_close(m);
    return text;
}

TEST(ConnectionRefused, RaisesTheClientLibraryTextAndStaysClosed)
{
    const ServerAccess access = ServerAccess::fromEnvironment();
    Connection db;
    nubora::test::configure(db, TestDatabase::instance().name());
    db.setPassword(QStringLiteral("not the password"));
    const std::string message = errorOf([&] { db.open(); });
    EXPECT_EQ(message, clientRefusal(access, "not the password", access.port));
    EXPECT_NE(message.find("Access denied"), std::string::npos) << message;
    EXPECT_EQ(message.find("not the password"), std::string::npos) << "the password is never shown";
    EXPECT_FALSE(db.isConnected());

    // A password the server's bytes cannot hold is refused before the
    // connect, and the message names none of its characters.
    db.setPassword(QStringLiteral("clave-\u0416-secreta"));
    EXPECT_EQ(errorOf([&] { db.open(); }),
              "La contraseña lleva un carácter que la base de datos no puede recibir (solo texto Latin-1)");
    EXPECT_FALSE(db.isConnected());

    // Nothing reaches the server through a closed connection.
    Query q(db, QStringLiteral("q1"));
    q.setSql(QStringLiteral("select 1"));
    EXPECT_EQ(errorOf([&] { q.open(); }), "q1: No hay conexión con el servidor de base de datos");

    // A port where no server listens.
    Connection nowhere;
    nubora::test::configure(nowhere, TestDatabase::instance().name());
    nowhere.setPort(QStringLiteral("1"));
    EXPECT_EQ(errorOf([&] { nowhere.open(); }), clientRefusal(access, access.password.c_str(), 1));
    EXPECT_FALSE(nowhere.isConnected());
}

// "localhost" is reached on the profile's port, not through the client
// library's local socket (where no server of this port listens).
TEST(ConnectionLocalhost, ReachesTheServerOnThePortGiven)
{
    const ServerAccess access = ServerAccess::fromEnvironment();
    Connection db;
    nubora::test::configure(db, TestDatabase::instance().name());
    db.setHost(QStringLiteral("localhost"));
    ASSERT_NO_THROW(db.open());
    Query q(db, QStringLiteral("q1"));
    q.setSql(QStringLiteral("select @@port"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("@@port")).asString(), QString::number(access.port));
}

class ConnectedSession : public DataTest {};

// The connect sends one statement of its own, the lock waits, and nothing
// else comes before the first of ours.
TEST_F(ConnectedSession, ReceivedOnlyTheLockWaitsBeforeTheFirstOfOurs)
{
    Connection db;
    nubora::test::configure(db, TestDatabase::instance().name());
    int spans = 0;
    nubora::data::setBusyHook([&](bool busy) { spans += busy; });
    db.open();
    nubora::data::setBusyHook({});
    EXPECT_EQ(spans, 1) << "the connect is one busy span";

    Query q(db, QStringLiteral("q1"));
    // The counter counts this statement itself: 2 means one came before it.
    q.setSql(QStringLiteral("SHOW SESSION STATUS LIKE 'Questions'"));
    q.open();
    EXPECT_EQ(q.fieldByName(QStringLiteral("Value")).asString(), QStringLiteral("2"));

    q.setSql(QStringLiteral("select database(), @@character_set_client, @@character_set_connection, "
                            "@@character_set_results, @@autocommit, @@innodb_lock_wait_timeout, "
                            "@@lock_wait_timeout"));
    q.open();
    QStringList values;
    for (auto* f : q.fields())
        values << f->asString();
    const QString lockWait = QString::number(Connection::kLockWaitTimeout);
    EXPECT_EQ(values, QStringList({QString::fromStdString(TestDatabase::instance().name()), "latin1", "latin1",
                                   "latin1", "1", lockWait, lockWait}));
}

TEST_F(ConnectedSession, CountsFoundRowsSoThatWritingTheStoredValueIsNoLostRow)
{
    sql.exec("CREATE TABLE found (id INT AUTO_INCREMENT PRIMARY KEY, a VARCHAR(10))");
    sql.exec("INSERT INTO found (a) VALUES ('antes')");
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("found"));
    t1.open();
    t1.edit();
    t1.fieldByName(QStringLiteral("a")).setAsString(QStringLiteral("nuevo"));
    sql.exec("UPDATE found SET a = 'nuevo'"); // another workstation saved the same value first
    EXPECT_NO_THROW(t1.post());
    EXPECT_EQ(t1.state(), Table::State::Browse);
}

// The session's cipher as the server sees it: empty for a plain session.
QString serverCipher(Connection& db)
{
    Query q(db, QStringLiteral("q1"));
    q.setSql(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    q.open();
    return q.fieldByName(QStringLiteral("Value")).asString();
}

TEST_F(ConnectedSession, IsEncryptedWhenTheServerOffersTlsAndAgainAfterAReconnect)
{
    EXPECT_FALSE(serverCipher(db1).isEmpty()) << "the tests' server offers TLS; the session took none";

#ifndef _WIN32 // a server of the test's own, to restart, comes from tools/dbserver
    // A session lost and opened again is encrypted too.
    OwnServer& own = OwnServer::instance();
    Connection db;
    configure(db, own.access(), OwnServer::database());
    db.open();
    EXPECT_FALSE(serverCipher(db).isEmpty());
    own.stop();
    own.start();
    Query q(db, QStringLiteral("q1"));
    q.setSql(QStringLiteral("select 1"));
    // The restart closed the session: the statement goes on a new one.
    EXPECT_EQ(errorOf([&] { q.open(); }), "(no error)");
    EXPECT_FALSE(serverCipher(db).isEmpty()) << "the new session is plain";
#endif
}

#ifndef _WIN32

TEST(ConnectionWithoutTls, WorksAsBeforeWhenTheServerOffersNone)
{
    OwnServer& plain = OwnServer::withoutTls();
    Connection db;
    configure(db, plain.access(), OwnServer::database());
    db.open();
    EXPECT_TRUE(serverCipher(db).isEmpty());
    Table t1(db, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("reboot"));
    t1.open();
    t1.insert();
    t1.fieldByName(QStringLiteral("rb")).setAsString(QStringLiteral("nub"));
    t1.post();
    EXPECT_EQ(plain.connect().scalar("SELECT rb FROM reboot"), "nub");
}

// With trusted certificates the server must prove who it is: its own
// certificate passes, another server's does not, nor a server without TLS.
TEST(ConnectionTrustingACertificate, ConnectsOnlyToTheServerThatHoldsIt)
{
    OwnServer& own = OwnServer::instance();
    OwnServer& plain = OwnServer::withoutTls();
    const QString ownCertificate = QString::fromStdString(own.folder() + "/server-cert.pem");
    // The plain server made a certificate of its own too, which it does not use.
    const QString otherCertificate = QString::fromStdString(plain.folder() + "/server-cert.pem");

    Connection db;
    configure(db, own.access(), OwnServer::database());
    db.setTrustedCertificates(ownCertificate);
    db.open();
    EXPECT_FALSE(serverCipher(db).isEmpty());
    db.close();

    struct Case {
        const char* name;
        const OwnServer& server;
        QString trusted;
        const char* says;
    };
    for (const Case& c :
         {Case{"another server's certificate", own, otherCertificate, "TLS/SSL error"},
          Case{"a server without TLS", plain, ownCertificate, "SSL is required, but the server does not support it"}}) {
        Connection refused;
        configure(refused, c.server.access(), OwnServer::database());
        refused.setTrustedCertificates(c.trusted);
        const std::string message = errorOf([&] { refused.open(); });
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(message.find(c.server.access().password), std::string::npos) << c.name;
        EXPECT_FALSE(refused.isConnected()) << c.name;
    }
}
#endif

} // namespace
