// A workstation whose profile names the three nodes of a cluster
// (tools/cluster): node 2 first, then node 3 and node 1. It works on node 2
// with the inventory window open and a new product typed in its product
// window when node 2 goes: stopped, or killed after or before it stored the
// product, whose save's answer was lost. Within one supervision period the
// workstation is on another node, with no box but the lost save's, and the
// main window's caption names that node; the product is saved there, once;
// the supervision runs there (a block written through node 3 ends the run)
// and the login record is stamped there. A node cut off from the other
// two, which still answers and refuses every statement, costs one box, in
// nubora's words, and the next check is on another node.
//
// The product's save waits on node 2 while the test holds a lock there
// (a trigger of productos touches the row of cerrojo), until the
// workstation's read timeout gives up on it (shortened below the lock
// wait, which stays nubora's own); the test then lets it commit before
// killing the node, or kills it first.
#include "session_fixture.h"

#include "catalog_fixture.h"
#include "cluster.h"
#include "ulogin.h"
#include "unproducto.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cstdio>
#include <memory>

namespace nubora::test {
namespace {

constexpr int kPeriod = 3000;        // ms, the supervision period here
constexpr unsigned kReadTimeout = 3; // s, the workstation's wait for an answer

QString hostOf(int node)
{
    return QString::fromStdString(Cluster::address(node)) + u':' + QString::number(Cluster::instance().port(node));
}

SessionTarget node2()
{
    Cluster& cluster = Cluster::instance();
    return {cluster.access(2), Cluster::database(), [](data::Connection& db) {
                db.setOtherHosts({hostOf(3), hostOf(1)});
                db.setReadTimeout(kReadTimeout);
            }};
}

std::unique_ptr<SqlConnection> on(int node)
{
    return std::make_unique<SqlConnection>(Cluster::instance().access(node),
                                           SqlConnection::Options{Cluster::database(), "utf8mb4"});
}

enum class Loss { Stopped, KilledAfterStoring, KilledBeforeStoring, CutOff };

struct Case {
    const char* name;
    Loss loss;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Failover : public SessionTest, public ::testing::WithParamInterface<Case> {
protected:
    Failover() : SessionTest(node2())
    {
        addUser("jefe", "Admin");
        for (const char* table : {"productos", "empresas", "proveedores"})
            sql.exec(std::string("DELETE FROM ") + table);
        for (const char* statement : kCatalogSql)
            sql.exec(statement);
        Cluster::instance().administer(
            1, "CREATE TABLE IF NOT EXISTS cerrojo (id INT PRIMARY KEY, n INT); INSERT IGNORE INTO cerrojo VALUES "
               "(1, 0); CREATE TRIGGER IF NOT EXISTS productos_espera BEFORE INSERT ON productos FOR EACH ROW "
               "UPDATE cerrojo SET n = n + 1 WHERE id = 1;");
    }
    ~Failover() override
    {
        endRun();
        if (GetParam().loss == Loss::CutOff)
            Cluster::instance().isolate(2, false);
        else
            Cluster::instance().start(2);
    }

    // Inventarios > Ajustes de Inventario, "Nuevo Producto", and a product typed.
    void typeProduct()
    {
        Tainventario* inventory = openInventory(*main);
        ASSERT_NE(inventory, nullptr);
        product = press<Tnproducto>(*main, parts(inventory).Button1);
        ASSERT_NE(product, nullptr);
        const ProductParts p = parts(product.data());
        retype(p.DBEdit1, QStringLiteral("NODO-1"));
        retype(p.DBEdit2, QStringLiteral("Café de olla 500 g"));
        retype(p.DBEdit3, QStringLiteral("80"));
        retype(p.DBEdit4, QStringLiteral("4"));
        choose(p.caja, QStringLiteral("EMP01"));
        choose(p.prove, QStringLiteral("PRV02"));
    }

    void accept()
    {
        QTest::mouseClick(parts(product.data()).Button1, Qt::LeftButton);
        settle();
    }

    std::string stored(const std::string& what)
    {
        return on(1)->scalar("SELECT " + what + " FROM productos WHERE cve_prod = 'NODO-1'").value_or("NULL");
    }

    QPointer<Tnproducto> product;
};

TEST_P(Failover, TheWorkstationGoesOnWithAnotherNodeWithinAPeriod)
{
    Cluster& cluster = Cluster::instance();
    signIn("jefe");
    data::Connection& db1 = main->connection();
    ASSERT_EQ(db1.sessionHost(), QString::fromStdString(Cluster::address(2)));
    timer1()->setInterval(kPeriod);
    ASSERT_NO_FATAL_FAILURE(typeProduct());
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());

    if (GetParam().loss == Loss::Stopped) {
        cluster.stop(2);
    } else if (GetParam().loss == Loss::CutOff) {
        // A check finds the node refusing, or gives up on a read that waits
        // while the node leaves the cluster, and shows it; the check after
        // a refusal is on another node.
        cluster.isolate(2, true);
        EXPECT_TRUE(QTest::qWaitFor([&] { return db1.sessionHost() != QString::fromStdString(Cluster::address(2)); },
                                    4 * kPeriod + 2000 * int(kReadTimeout)));
        ASSERT_GE(boxes.boxes().size(), 1u);
        EXPECT_LE(boxes.boxes().size(), 2u) << testing::PrintToString(boxes.boxes());
        // In nubora's words: the node is without its cluster's majority,
        // or its read was given up on.
        for (const widgets::Box& box : boxes.boxes())
            EXPECT_TRUE(box.text == "qreboot: " + data::messages::clusterApart() ||
                        box.text == "qreboot: Lost connection to server during query")
                << box.text.toStdString();
        std::printf("failover: node 2 cut off, the workstation was shown %s\n",
                    testing::PrintToString(boxes.boxes()).c_str());
        boxes.clear();
    } else {
        // The save waits on node 2 until its answer is given up on.
        const std::unique_ptr<SqlConnection> holder = on(2);
        holder->exec("BEGIN");
        holder->exec("UPDATE cerrojo SET n = 0 WHERE id = 1");
        accept();
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith("t1: Lost connection")) << boxes.boxes()[0].text.toStdString();
        ASSERT_TRUE(product) << "the window stays for another try";
        boxes.clear();
        if (GetParam().loss == Loss::KilledAfterStoring) {
            holder->exec("COMMIT");
            ASSERT_TRUE(QTest::qWaitFor([&] { return stored("COUNT(*)") == "1"; }, 10000))
                << "node 2 stored the product and the cluster has it";
        }
        cluster.kill(2);
    }

    // The supervision's next check, within one period, goes on with another
    // node. After a kill it waits for the cluster to leave node 2 out (its
    // reads are causal), a second or two.
    QElapsedTimer moving;
    moving.start();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return db1.sessionHost() != QString::fromStdString(Cluster::address(2)); }, 2 * kPeriod));
    const qint64 moved = moving.elapsed();
    EXPECT_LE(moved, kPeriod + 5000);
    std::printf("failover: node 2 %s, the workstation went on with %s after %lld ms (the period is %d ms)\n",
                GetParam().name, db1.sessionHost().toStdString().c_str(), static_cast<long long>(moved), kPeriod);
    EXPECT_TRUE(db1.sessionHost() == hostOf(3) || db1.sessionHost() == hostOf(1)) << db1.sessionHost().toStdString();
    EXPECT_FALSE(db1.isLost());
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(main->windowTitle(), Tlogin::captionFor(QStringLiteral("jefe"), db1.sessionHost()))
        << "the caption names the node in use";

    // The typed product is saved there, once.
    ASSERT_TRUE(product);
    accept();
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_FALSE(product) << "saved, the window closes";
    EXPECT_EQ(stored("COUNT(*)"), "1");
    EXPECT_EQ(stored("CONCAT_WS('|', descripcion, cve_empresa, cve_prov)"), "Café de olla 500 g|EMP01|PRV02");

    // A block written through node 3 ends the run within a period; the
    // login record, found by its id on the node the workstation is on now,
    // is stamped.
    QElapsedTimer blocked;
    blocked.start();
    on(3)->exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'jefe', 'Cierre de caja')");
    EXPECT_TRUE(QTest::qWaitFor([&] { return !main->isVisible(); }, 2 * kPeriod));
    EXPECT_LE(blocked.elapsed(), kPeriod + 1000);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith("Cierre de caja")) << boxes.boxes()[0].text.toStdString();
    endRun();
    EXPECT_EQ(on(1)->scalar("SELECT estado FROM log WHERE id = " + recordId), Value("NO"));
}

INSTANTIATE_TEST_SUITE_P(Node2, Failover,
                         ::testing::Values(Case{"Stopped", Loss::Stopped},
                                           Case{"KilledAfterStoring", Loss::KilledAfterStoring},
                                           Case{"KilledBeforeStoring", Loss::KilledBeforeStoring},
                                           Case{"CutOff", Loss::CutOff}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace nubora::test
