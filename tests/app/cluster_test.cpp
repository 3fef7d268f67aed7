// nubora on three replicating servers (tools/cluster), unchanged: each
// workstation talks to one node as to the one server of a shop, and the
// workstations meet through whichever node the others use. data/schema.sql
// loads there as it is, on a cluster that refuses a table without a
// primary key.
//
// This process is the administrator's workstation on node 1, and a second
// workstation's inventory on node 3; the cashier is a second process on
// node 2 running the whole program (cashier.h). A block or a stop written
// through node 1 reaches the cashier within one period; a product saved on
// node 3 is found and edited on node 1; a node stopped under the cashier
// gives it an error box while node 1 goes on, and once back the node passes
// on a block again; a node whose state transfer fails joins on its next
// start. The last test measures what a paused and a rejoined node answers,
// without and with causal reads (wsrep_sync_wait).
#include "session_fixture.h"

#include "cashier.h"
#include "catalog_fixture.h"
#include "cluster.h"
#include "profiles.h"
#include "ueproducto.h"
#include "ulogin.h"
#include "unproducto.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QProcess>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace {

using nubora::test::Cluster;
using nubora::test::part;
using nubora::test::ServerAccess;
using nubora::test::SqlConnection;
using nubora::test::Value;

TEST(ClusterCashier, RunsTheProgram) { nubora::test::runCashier(120); }

class ClusterTest : public nubora::test::SessionTest {
protected:
    ClusterTest() : SessionTest({Cluster::instance().access(1), Cluster::database()})
    {
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('caja1', 'Caja2026', 'Vendedor')");
        addUser("jefe", "Admin");
        for (const char* table : {"productos", "empresas", "proveedores"})
            sql.exec(std::string("DELETE FROM ") + table);
        for (const char* statement : nubora::test::kCatalogSql)
            sql.exec(statement);
    }

    // The cashier's only server profile: node 'node'.
    static void cashierUses(int node)
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(nubora::signin::profilesPath());
        const ServerAccess a = Cluster::instance().access(node);
        nubora::signin::ProfileFile(nubora::signin::profilesPath())
            .saveProfile({QString::fromStdString(a.host), QString::fromStdString(a.user),
                          QString::fromStdString(a.password), QString::number(a.port),
                          QString::fromStdString(Cluster::database())});
    }

    void startCashierOn(int node)
    {
        cashierUses(node);
        cashier.start("caja1", "Caja2026");
        ASSERT_TRUE(cashier.waitFor("SIGNED-IN", 30000)) << testing::PrintToString(cashier.said);
    }

    static SqlConnection on(int node)
    {
        return SqlConnection(Cluster::instance().access(node), {Cluster::database(), "utf8mb4"});
    }

    void block(const std::string& user)
    {
        sql.exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', " + sql.quote(user) +
                 ", 'Cierre de caja')");
    }

    // The cashier ended by its block within one period (and the time a
    // process takes to end).
    void expectCashierBlocked()
    {
        QElapsedTimer since;
        since.start();
        cashier.expectEnded(15000);
        EXPECT_LE(since.elapsed(), 12000);
        EXPECT_TRUE(cashier.hasSaid("BOX Mensaje de Administrador de nubora|El Administrador de nubora a cancelado su "
                                    "conexión, nubora se cerrara ahora.\\rEste usuario esta Suspendido del "
                                    "Sistema.\\r\\rCierre de caja"))
            << testing::PrintToString(cashier.said);
        EXPECT_EQ(sql.scalar("SELECT estado FROM log WHERE usuario = 'caja1' ORDER BY id DESC LIMIT 1"), Value("NO"));
    }

    nubora::test::CashierProcess cashier{"ClusterCashier.RunsTheProgram"};
};

TEST_F(ClusterTest, WorkstationsOnThreeNodesMeetThroughTheCluster)
{
    // The cashier signs in on node 2; its login record and its password's
    // new hash are on node 3.
    startCashierOn(2);
    SqlConnection node3 = on(3);
    EXPECT_EQ(node3.scalar("SELECT estado FROM log WHERE usuario = 'caja1'"), Value("SI"));
    EXPECT_EQ(node3.scalar("SELECT LEFT(password, 10) FROM users WHERE usuario = 'caja1'"), Value("$argon2id$"));

    // A product added at a workstation on node 3...
    nubora::data::Connection db3;
    nubora::test::configure(db3, Cluster::instance().access(3), Cluster::database());
    db3.open();
    QMdiArea area3;
    area3.resize(900, 700);
    area3.show();
    nubora::Tainventario* w3 = nubora::Tainventario::open(db3, area3);
    settle();
    QTest::mouseClick(nubora::test::parts(w3).Button1, Qt::LeftButton);
    settle();
    nubora::ProductWindow* added = nullptr;
    for (QMdiSubWindow* s : area3.subWindowList())
        if (auto* p = qobject_cast<nubora::Tnproducto*>(s->widget()))
            added = p;
    ASSERT_NE(added, nullptr);
    const auto p3 = nubora::test::parts(added);
    nubora::test::retype(p3.DBEdit1, "OLL-1");
    nubora::test::retype(p3.DBEdit2, "Cafe de olla 500 g");
    nubora::test::retype(p3.DBEdit3, "80");
    nubora::test::retype(p3.DBEdit4, "4");
    nubora::test::choose(p3.caja, "EMP01");
    nubora::test::choose(p3.prove, "PRV02");
    QTest::mouseClick(p3.Button1, Qt::LeftButton);
    settle();
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    const Value id = node3.scalar("SELECT id FROM productos WHERE cve_prod = 'OLL-1'");
    ASSERT_TRUE(id);
    // Every node steps its own ids: node 1's last one is not one below.
    EXPECT_EQ(sql.scalar("SELECT @@auto_increment_increment"), Value("3"));

    // ...is found by a search on node 1 and edited there, not added again.
    signIn("jefe");
    nubora::Tainventario* w1 = nubora::test::openInventory(*main);
    ASSERT_NE(w1, nullptr);
    nubora::test::retype(nubora::test::parts(w1).Edit1, "de olla");
    ASSERT_EQ(nubora::test::parts(w1).q3->recordCount(), 1);
    EXPECT_EQ(nubora::test::parts(w1).t1->fieldByName("id").asString().toStdString(), *id);
    auto* edited = nubora::test::press<nubora::Teproducto>(*main, nubora::test::parts(w1).Button3);
    ASSERT_NE(edited, nullptr);
    const auto p1 = nubora::test::parts(edited);
    nubora::test::retype(p1.DBEdit4, "9");
    nubora::test::choose(p1.caja, "EMP02");
    nubora::test::choose(p1.prove, "PRV01");
    QTest::mouseClick(p1.Button1, Qt::LeftButton);
    settle();
    EXPECT_EQ(node3.rows("SELECT cantidad, cve_empresa FROM productos WHERE descripcion LIKE '%olla%'"),
              (std::vector<nubora::test::Row>{{Value("9.000"), Value("EMP02")}}));

    // A block written through node 1 signs the cashier out on node 2.
    block("caja1");
    expectCashierBlocked();
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
}

TEST_F(ClusterTest, StopAndResumeReachEveryNode)
{
    signIn("jefe");
    part<QAction>(main.get(), "DetenerSistema1")->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1u);
    cashierUses(2);
    cashier.start("caja1", "Caja2026");
    cashier.expectEnded(30000);
    EXPECT_TRUE(cashier.hasSaid("BOX Mensaje de Administrador de nubora|El Administrador de nubora esta "
                                "actualizando el sistema , nubora se cerrara ahora por.\\rMantenimiento y "
                                "Respaldo del Sistema. por favor cierre esta ventana."))
        << testing::PrintToString(cashier.said);

    part<QAction>(main.get(), "ReanudarSistema2")->trigger();
    EXPECT_EQ(on(3).scalar("SELECT COUNT(*) FROM reboot"), Value("0"));
    startCashierOn(2);
    EXPECT_TRUE(cashier.running());
}

TEST_F(ClusterTest, ANodeStoppedUnderAClientGivesItAnErrorWhileTheOthersGoOn)
{
    startCashierOn(2);
    signIn("jefe");
    nubora::Tainventario* w1 = nubora::test::openInventory(*main);
    ASSERT_NE(w1, nullptr);

    Cluster::instance().stop(2);
    // The cashier's next check finds its node gone: an error box, and the
    // program goes on (it ends by itself only later, by its block).
    ASSERT_TRUE(cashier.waitFor("BOX ", 15000)) << testing::PrintToString(cashier.said);
    for (const std::string& line : cashier.said)
        if (line.rfind("BOX ", 0) == 0)
            std::printf("cluster: node 2 stopped, the cashier was shown: %s\n", line.c_str());
    EXPECT_TRUE(cashier.running());
    EXPECT_FALSE(cashier.hasSaid("ENDED"));

    // Node 1's workstation checks and searches as before.
    timer1()->setInterval(300);
    QTest::qWait(1000);
    nubora::test::retype(nubora::test::parts(w1).Edit1, "Caf");
    EXPECT_EQ(nubora::test::parts(w1).q3->recordCount(), 2);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());

    // Back in the cluster, node 2 has caught up: the cashier's next check
    // connects again and finds the block written meanwhile through node 1.
    block("caja1");
    Cluster::instance().start(2);
    expectCashierBlocked();
}

// Whether something listens on address:port.
bool listening(const std::string& address, unsigned port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
    const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    ::close(fd);
    return answered;
}

// A node whose state transfer fails on its first start (here its transfer
// port is held by another listener, as a leftover of an earlier start would
// hold it) aborts; tools/cluster starts it again on ports of its own, and
// the node, whose data the failed transfer removed, is given a full copy by
// a donor and has what was written while it was stopped.
TEST_F(ClusterTest, ANodeWhoseStateTransferFailsJoinsOnTheNextStart)
{
    Cluster& cluster = Cluster::instance();
    cluster.stop(3);
    block("traspaso");
    const unsigned held = cluster.transferPort(3);
    QProcess holder;
    holder.start("socat", {"TCP-LISTEN:" + QString::number(held) + ",bind=127.0.0.3,reuseaddr,fork", "/dev/null"});
    ASSERT_TRUE(holder.waitForStarted());
    for (int i = 0; i < 50 && !listening(Cluster::address(3), held); ++i)
        QTest::qWait(100);
    ASSERT_TRUE(listening(Cluster::address(3), held));

    cluster.start(3);
    holder.kill();
    holder.waitForFinished();
    EXPECT_NE(cluster.transferPort(3), held);
    EXPECT_EQ(on(3).scalar("SELECT COUNT(*) FROM reboot WHERE usuario = 'traspaso'"), Value("1"));
    EXPECT_EQ(on(3).scalar("SELECT COUNT(*) FROM productos"), sql.scalar("SELECT COUNT(*) FROM productos"));
}

// A node whose group port another program took while the node was stopped
// fails to listen on it; tools/cluster starts it again on new ports, and it
// joins the others (who knew its old port) with what they wrote meanwhile.
TEST_F(ClusterTest, ANodeWhoseGroupPortWasTakenJoinsOnNewPorts)
{
    Cluster& cluster = Cluster::instance();
    cluster.stop(3);
    block("puerto");
    const unsigned taken = cluster.groupPort(3);
    QProcess holder;
    holder.start("socat", {"TCP-LISTEN:" + QString::number(taken) + ",bind=127.0.0.3,reuseaddr,fork", "/dev/null"});
    ASSERT_TRUE(holder.waitForStarted());
    for (int i = 0; i < 50 && !listening(Cluster::address(3), taken); ++i)
        QTest::qWait(100);
    ASSERT_TRUE(listening(Cluster::address(3), taken));

    cluster.start(3);
    EXPECT_TRUE(listening(Cluster::address(3), taken)) << "the holder was ended, not left alone";
    holder.kill();
    holder.waitForFinished();
    EXPECT_NE(cluster.groupPort(3), taken);
    EXPECT_EQ(on(3).scalar("SELECT COUNT(*) FROM reboot WHERE usuario = 'puerto'"), Value("1"));
    EXPECT_EQ(sql.scalar("SELECT VARIABLE_VALUE FROM information_schema.GLOBAL_STATUS "
                         "WHERE VARIABLE_NAME = 'WSREP_CLUSTER_SIZE'"),
              Value("3"));
}

// What a node answers right after it was paused, or after it rejoined:
// measured without causal reads, and required with them. A node paused
// for longer than the group's suspect timeout (5 s) holds up every write
// until the others leave it out; resumed, it still takes itself for one of
// them for some seconds, then rejoins and catches up.
TEST_F(ClusterTest, CausalReadsNeverAnswerFromAnOlderState)
{
    SqlConnection plain2 = on(2), causal2 = on(2);
    plain2.exec("SET SESSION wsrep_sync_wait = 0");
    causal2.exec("SET SESSION wsrep_sync_wait = 1");
    const std::string count = "SELECT COUNT(*) FROM reboot WHERE usuario = 'pausa'";
    auto read = [&](SqlConnection& c) -> std::string {
        try {
            return c.scalar(count).value_or("NULL");
        } catch (const std::runtime_error&) {
            return "error";
        }
    };

    Cluster::instance().pause(2);
    QElapsedTimer clock;
    clock.start();
    block("pausa");
    const qint64 commitMs = clock.elapsed();
    QTest::qWait(500);
    Cluster::instance().resume(2);
    clock.restart();
    // Until node 2 answers the write without causal reads too.
    qint64 staleUntil = -1, inStepAt = -1;
    int stale = 0, causalStale = 0, causalFailed = 0;
    while (clock.elapsed() < 40000) {
        const std::string plain = read(plain2), causal = read(causal2);
        if (plain == "0") {
            ++stale;
            staleUntil = clock.elapsed();
        }
        causalStale += causal == "0";
        causalFailed += causal == "error";
        if (plain == "1" && causal == "1") {
            inStepAt = clock.elapsed();
            break;
        }
        QTest::qWait(200);
    }
    EXPECT_EQ(causalStale, 0);
    EXPECT_GE(inStepAt, 0) << "node 2 did not come back";
    std::printf("cluster: a write through node 1 while node 2 was paused took %lld ms; resumed, node 2 "
                "answered from its older state for %lld ms (%d reads) without causal reads, refused %d "
                "causal reads meanwhile, and was in step after %lld ms\n",
                static_cast<long long>(commitMs), static_cast<long long>(staleUntil), stale, causalFailed,
                static_cast<long long>(inStepAt));

    Cluster::instance().stop(3);
    for (int i = 0; i < 50; ++i)
        block("ausente" + std::to_string(i));
    Cluster::instance().start(3);
    SqlConnection plain3 = on(3), causal3 = on(3);
    plain3.exec("SET SESSION wsrep_sync_wait = 0");
    causal3.exec("SET SESSION wsrep_sync_wait = 1");
    const Value soon = plain3.scalar("SELECT COUNT(*) FROM reboot WHERE usuario LIKE 'ausente%'");
    EXPECT_EQ(causal3.scalar("SELECT COUNT(*) FROM reboot WHERE usuario LIKE 'ausente%'"), Value("50"));
    std::printf("cluster: right after rejoining, node 3 without causal reads had %s of the 50 rows written "
                "while it was stopped\n",
                soon.value_or("NULL").c_str());
}

// The mode in which the server judges every right, on the cluster: the
// roles, the accounts and the procedures are made through node 1 and hold
// on every node. A cashier signs in on node 2 with their own account and
// the workstation account of the profile, narrowed to the mode alone; a
// block written by the accountant's account through node 3 ends it, and
// its sign-out is stamped under its own account. A user the accountant
// adds through node 3 signs in on node 1. A user removed through one node
// ends on another; a node left without the cluster's majority is told
// once.
class ClusterAccounts : public ::testing::Test {
protected:
    ClusterAccounts()
    {
        Cluster& cluster = Cluster::instance();
        SqlConnection admin(cluster.access(1), {Cluster::database(), "utf8mb4"});
        for (const char* table : {"log", "users", "reboot", "clientes"})
            admin.exec(std::string("DELETE FROM ") + table);
        admin.exec("INSERT INTO users (usuario, password, grupo) VALUES ('admin', 'x', 'Admin'), "
                   "('caja1', 'x', 'Vendedor'), ('contador', 'x', 'Contador')");
        std::random_device random;
        const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
        for (int i = 0; i < 24; ++i)
            profilePassword_ += letters[random() % (sizeof letters - 1)];
        server("-e \"CREATE USER IF NOT EXISTS 'nbt_clp'@'127.0.0.%' IDENTIFIED BY '" + profilePassword_ +
               "'; GRANT SELECT ON nbt_cluster.* TO 'nbt_clp'@'127.0.0.%';\"");
        accounts("enable");
    }

    ~ClusterAccounts() override
    {
        cashier.process.kill();
        cashier.process.waitForFinished(5000);
        accounts("disable");
        server("-e \"DROP USER IF EXISTS 'nbt_clp'@'127.0.0.%'\"");
    }

    void server(const std::string& options) const
    {
        const std::string line =
            std::string(NUBORA_SOURCE_DIR) + "/tools/cluster sql \"" + Cluster::instance().dir() + "\" 1 " + options;
        if (std::system(line.c_str()) != 0)
            throw std::runtime_error("failed: " + line);
    }

    void accounts(const std::string& what) const
    {
        const std::string line = std::string(NUBORA_SOURCE_DIR) + "/tools/accounts " + what + " --database " +
                                 Cluster::database() + " --profile 'nbt_clp@127.0.0.%' --demo-passwords -- " +
                                 Cluster::instance().adminOptions(1) + " >/dev/null";
        if (std::system(line.c_str()) != 0)
            throw std::runtime_error("failed: " + line);
    }

    ServerAccess profile(int node) const
    {
        return {Cluster::address(node), Cluster::instance().access(node).port, "nbt_clp", profilePassword_};
    }

    // The cashier's process signed in as caja1 through its only profile, node 'node'.
    void startCashierOn(int node)
    {
        QStandardPaths::setTestModeEnabled(true);
        QFile::remove(nubora::signin::profilesPath());
        const ServerAccess p = profile(node);
        nubora::signin::ProfileFile(nubora::signin::profilesPath())
            .saveProfile({QString::fromStdString(p.host), QString::fromStdString(p.user),
                          QString::fromStdString(p.password), QString::number(p.port),
                          QString::fromStdString(Cluster::database())});
        cashier.start("caja1", "Caja2026");
        ASSERT_TRUE(cashier.waitFor("SIGNED-IN", 30000)) << testing::PrintToString(cashier.said);
    }

    // A session of 'user' on node 'node'.
    static std::unique_ptr<nubora::data::Connection> as(int node, const std::string& user, const std::string& password)
    {
        auto db = std::make_unique<nubora::data::Connection>();
        ServerAccess a = Cluster::instance().access(node);
        a.user = user;
        a.password = password;
        nubora::test::configure(*db, a, Cluster::database());
        db->open();
        return db;
    }

    static bool refused(nubora::data::Connection& db, const std::string& statement)
    {
        try {
            db.execute(statement, QStringLiteral("prueba"));
            return false;
        } catch (const nubora::Error&) {
            return true;
        }
    }

    std::string profilePassword_;
    nubora::test::CashierProcess cashier{"ClusterCashier.RunsTheProgram"};
};

TEST_F(ClusterAccounts, RolesAndAccountsHoldOnEveryNode)
{
    // Every node knows the accounts and their roles.
    for (int node = 1; node <= 3; ++node) {
        SCOPED_TRACE("node " + std::to_string(node));
        auto caja = as(node, "caja1", "Caja2026");
        EXPECT_FALSE(refused(*caja, "INSERT INTO clientes (nombre) VALUES ('Cliente del nodo')"));
        EXPECT_TRUE(refused(*caja, "INSERT INTO reboot (rb) VALUES ('nub')"));
        EXPECT_TRUE(refused(*caja, "SELECT password FROM users"));
        nubora::data::Connection workstation;
        nubora::test::configure(workstation, profile(node), Cluster::database());
        workstation.open();
        EXPECT_FALSE(refused(workstation, "SELECT nombre FROM modo"));
        EXPECT_TRUE(refused(workstation, "SELECT usuario FROM users"));
    }

    // The cashier's whole program on node 2, through its profile.
    ASSERT_NO_FATAL_FAILURE(startCashierOn(2));

    // The accountant blocks the cashier through node 3; within a period the
    // cashier ends, its record stamped by its own account.
    auto contador = as(3, "contador", "Conta2026");
    contador->execute("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'caja1', 'Cierre de caja')",
                      QStringLiteral("prueba"));
    cashier.expectEnded(20000);
    EXPECT_TRUE(cashier.hasSaid("BOX Mensaje de Administrador de nubora|El Administrador de nubora a cancelado su "
                                "conexión, nubora se cerrara ahora.\\rEste usuario esta Suspendido del "
                                "Sistema.\\r\\rCierre de caja"))
        << testing::PrintToString(cashier.said);
    SqlConnection node1(Cluster::instance().access(1), {Cluster::database(), "utf8mb4"});
    EXPECT_EQ(node1.scalar("SELECT estado FROM log WHERE usuario = 'caja1' ORDER BY id DESC LIMIT 1"), Value("NO"));

    // A user added through node 3 signs in on node 1 with its password.
    const QString key = nubora::data::serverAccountKey(nubora::data::Secret(QStringLiteral("Nueva2026")));
    contador->execute("CALL usuario_agregar('caja2', 'Caja Dos', '', '', 'Vendedor', '" + key.toStdString() + "')",
                      QStringLiteral("prueba"));
    auto caja2 = as(1, "caja2", "Nueva2026");
    EXPECT_FALSE(refused(*caja2, "SELECT COUNT(*) FROM clientes"));
    EXPECT_TRUE(refused(*caja2, "UPDATE productos SET precio = 1"));
    contador->execute("CALL usuario_eliminar((SELECT id FROM users WHERE usuario = 'caja2'), 'caja2')",
                      QStringLiteral("prueba"));
    EXPECT_THROW(as(2, "caja2", "Nueva2026"), nubora::Error);
}

// The accountant removes the cashier through node 3 while the cashier works
// on node 2. A server ends no session of another node; the cashier's next
// check there finds the user gone from users (or the account refused, once
// the session is ended) and ends with the administrator's message, its
// only box.
TEST_F(ClusterAccounts, AUserRemovedThroughOneNodeEndsTheRunOnAnother)
{
    ASSERT_NO_FATAL_FAILURE(startCashierOn(2));
    auto contador = as(3, "contador", "Conta2026");
    contador->execute("CALL usuario_eliminar((SELECT id FROM users WHERE usuario = 'caja1'), 'caja1')",
                      QStringLiteral("prueba"));
    QElapsedTimer clock;
    clock.start();
    cashier.expectEnded(20000);
    EXPECT_LE(clock.elapsed(), 15000) << "a period is 10 s";
    std::vector<std::string> boxes;
    for (const std::string& line : cashier.said)
        if (line.rfind("BOX ", 0) == 0)
            boxes.push_back(line);
    ASSERT_EQ(boxes.size(), 1u) << testing::PrintToString(cashier.said);
    EXPECT_EQ(boxes[0].rfind("BOX Mensaje de Administrador de nubora|El Administrador de nubora a cancelado su "
                             "conexión, nubora se cerrara ahora.\\r",
                             0),
              0u)
        << boxes[0];
}

// Nodes 2 and 3 die at once: node 1, left alone, is without the majority
// of its cluster and serves no one. A workstation on it, under the user's
// own account and with a profile of the three nodes, is told why once, in
// nubora's words, however many of its checks fail meanwhile. Once node 1 is
// made the cluster on its own, the checks go through again: a block written
// there ends the run.
TEST_F(ClusterAccounts, WithoutAMajorityTheUserIsToldWhyOnce)
{
    Cluster& cluster = Cluster::instance();
    const auto hostOf = [&](int node) {
        return QString::fromStdString(Cluster::address(node)) + u':' + QString::number(cluster.port(node));
    };
    nubora::test::SignedInMain main({profile(1), Cluster::database(), [&](nubora::data::Connection& db) {
                                         db.setOtherHosts({hostOf(2), hostOf(3)});
                                     }});
    main.create();
    nubora::widgets::BoxRecorder& boxes = main.boxes();
    // Signed in through the login dialog, which writes the record the server stamps.
    nubora::Tlogin dialog(main->connection(), main->loginRecord());
    QObject::connect(&dialog, &nubora::Tlogin::loginRecordOpened, main.get(), &nubora::Tmain::loginRecordOpened);
    dialog.setWorkstationLookup([] { return nubora::signin::Workstation{"caja-norte", "127.0.0.1"}; });
    part<QLineEdit>(&dialog, "Edit1")->setText(QStringLiteral("caja1"));
    part<QLineEdit>(&dialog, "Edit2")->setText(QStringLiteral("Caja2026"));
    part<QPushButton>(&dialog, "Button1")->click();
    ASSERT_EQ(dialog.result(), QDialog::Accepted) << testing::PrintToString(boxes.boxes());
    ASSERT_TRUE(main->connection().userAccount());
    main.show();
    main.timer1()->setInterval(1000);
    ASSERT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());

    // The nodes come back whatever happens below.
    struct Restart {
        Cluster& cluster;
        ~Restart()
        {
            if (cluster.state(1) != "Synced")
                cluster.bootstrap(1);
            cluster.start(2);
            cluster.start(3);
        }
    } restart{cluster};
    cluster.kill(2);
    cluster.kill(3);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().empty(); }, 60000)) << "no check failed";
    const qint64 toldAfter = clock.elapsed();
    QTest::qWait(6000); // six periods more
    ASSERT_EQ(boxes.boxes().size(), 1u) << testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(nubora::data::messages::clusterApart()))
        << boxes.boxes()[0].text.toStdString();
    std::printf("cluster: nodes 2 and 3 killed, the workstation on node 1 was told after %lld ms: %s\n",
                static_cast<long long>(toldAfter), boxes.boxes()[0].text.toStdString().c_str());
    EXPECT_TRUE(main->isVisible());

    cluster.bootstrap(1);
    SqlConnection(cluster.access(1), {Cluster::database(), "utf8mb4"})
        .exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'caja1', 'Cierre de caja')");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 25000)) << "the checks did not go through";
    ASSERT_EQ(boxes.boxes().size(), 2u) << testing::PrintToString(boxes.boxes());
    EXPECT_TRUE(boxes.boxes()[1].text.endsWith("Cierre de caja")) << boxes.boxes()[1].text.toStdString();
}

} // namespace
