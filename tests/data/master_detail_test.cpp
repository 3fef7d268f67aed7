// Detail datasets following their master: which rows they show, the rows a
// detail reads from the server when it has none of the master's value, and
// what happens to a detail's pending change, or a failed read, when the
// master moves.
#include "data_fixture.h"
#include "datasource.h"
#include "query.h"
#include "table.h"

#include <algorithm>

using nubora::data::Dataset;
using nubora::data::DataSource;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::Emissions;
using nubora::test::errorOf;
using nubora::test::Row;

namespace {

class MasterDetailTest : public DataTest {
protected:
    MasterDetailTest()
    {
        sql.exec("DROP TABLE IF EXISTS amo, hijo");
        sql.exec("CREATE TABLE amo (id INT AUTO_INCREMENT PRIMARY KEY, clave VARCHAR(10))");
        sql.exec(
            "CREATE TABLE hijo (id INT AUTO_INCREMENT PRIMARY KEY, clave VARCHAR(10), nombre VARCHAR(20) NOT NULL)");
        sql.exec("INSERT INTO amo (clave) VALUES ('a'), ('A'), (NULL), ('b'), ('z')");
        sql.exec("INSERT INTO hijo (clave, nombre) VALUES ('a', 'a1'), ('A', 'A1'), ('b', 'b1'), (NULL, 'n1'), "
                 "('a', 'a2'), (NULL, 'n2'), ('a ', 'a-espacio'), ('', 'vacio')");
        master.setSql(QStringLiteral("select * from amo"));
        detail.setTableName(QStringLiteral("hijo"));
        detail.setMaster(&source, QStringLiteral("clave=clave"));
    }

    QStringList shown()
    {
        QStringList names;
        for (int i = 0; i < detail.recordCount(); ++i)
            names << detail.textAt(i, detail.fieldByName(QStringLiteral("nombre")));
        return names;
    }

    Query master{db1, QStringLiteral("q1")};
    DataSource source{&master};
    Table detail{db1, QStringLiteral("t1")};
};

TEST_F(MasterDetailTest, ShowsTheRowsWhoseLinkEqualsTheMasterValueExactly)
{
    master.open();
    detail.open();
    const std::vector<QStringList> expected = {
        {"a1", "a2"},               // 'a': not 'A', not 'a '
        {"A1"},       {"n1", "n2"}, // NULL matches NULL, not an empty text
        {"b1"},       {},
    };
    for (const QStringList& rows : expected) {
        EXPECT_EQ(shown(), rows) << "master row " << master.currentIndex();
        EXPECT_EQ(detail.currentIndex(), rows.isEmpty() ? -1 : 0);
        EXPECT_EQ(detail.fieldByName(QStringLiteral("nombre")).asString(), rows.value(0));
        master.next();
    }
}

TEST_F(MasterDetailTest, AClosedMasterShowsEveryRowAnEmptyOneNone)
{
    detail.open();
    EXPECT_EQ(detail.recordCount(), 8);
    master.setSql(QStringLiteral("select * from amo where id < 0"));
    master.open();
    EXPECT_EQ(detail.recordCount(), 0);
    EXPECT_TRUE(detail.eof());
    master.close();
    EXPECT_EQ(detail.recordCount(), 8);
    master.setSql(QStringLiteral("select * from amo"));
    master.open();
    EXPECT_EQ(shown(), QStringList({"a1", "a2"}));
}

TEST_F(MasterDetailTest, RowsDeletedAndAddedInADetailAreShownWhenTheMasterComesBack)
{
    master.open();
    detail.open();
    ASSERT_EQ(shown(), QStringList({"a1", "a2"}));
    detail.deleteRecord(); // a1
    detail.insert();
    detail.fieldByName(QStringLiteral("clave")).setAsString(QStringLiteral("a"));
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("a3"));
    detail.post();
    master.next(); // 'A'
    detail.insert();
    detail.fieldByName(QStringLiteral("clave")).setAsString(QStringLiteral("a"));
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("a4"));
    detail.post(); // a row of another value than the master's stays until it moves
    EXPECT_EQ(shown(), QStringList({"A1", "a4"}));
    master.first();
    EXPECT_EQ(shown(), QStringList({"a2", "a3", "a4"}));
    master.close();
    EXPECT_EQ(detail.recordCount(), 9) << "a closed master shows every live row";
    EXPECT_FALSE(detail.locate(QStringLiteral("nombre"), QStringLiteral("a1")));
}

TEST_F(MasterDetailTest, MovingCountingAndLocatingSeeOnlyTheRowsShown)
{
    master.open();
    detail.open();
    EXPECT_EQ(detail.recordCount(), 2);
    EXPECT_FALSE(detail.locate(QStringLiteral("nombre"), QStringLiteral("b1")));
    EXPECT_TRUE(detail.locate(QStringLiteral("nombre"), QStringLiteral("a2")));
    detail.first();
    detail.next();
    detail.next();
    EXPECT_TRUE(detail.eof());
    EXPECT_EQ(detail.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("a2"));
    detail.last();
    EXPECT_EQ(detail.currentIndex(), 1);
}

TEST_F(MasterDetailTest, BeforeFollowingThePendingChangeIsPostedWhenModifiedAndDroppedOtherwise)
{
    master.open();
    detail.open();
    detail.edit();
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("a1-editado"));
    master.next(); // row change
    EXPECT_EQ(detail.state(), Dataset::State::Browse);
    EXPECT_EQ(scalar("SELECT nombre FROM hijo WHERE id = 1"), "a1-editado");

    detail.edit(); // untouched: dropped, nothing sent
    const long before = questions();
    master.next();
    EXPECT_EQ(detail.state(), Dataset::State::Browse);
    EXPECT_EQ(questions(), before + 1);

    // Opening and closing the master complete it the same way.
    detail.insert();
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("nuevo"));
    master.close();
    EXPECT_EQ(detail.recordCount(), 9);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM hijo WHERE nombre = 'nuevo' AND clave IS NULL"), "1")
        << "a new detail row takes nothing over from the master";
    detail.insert();
    master.open();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM hijo"), "9");
}

TEST_F(MasterDetailTest, AChangeThatCannotBePostedStopsTheMasterFromMoving)
{
    master.open();
    detail.open();
    detail.insert();
    detail.fieldByName(QStringLiteral("clave")).setAsString(QStringLiteral("a")); // nombre stays NULL
    EXPECT_EQ(errorOf([&] { master.next(); }), "t1: Column 'nombre' cannot be null");
    EXPECT_EQ(master.currentIndex(), 0);
    EXPECT_EQ(detail.state(), Dataset::State::Insert);
    detail.cancel();
    master.next();
    EXPECT_EQ(shown(), QStringList({"A1"}));
}

// A search run again at every keystroke: the query takes its new text in
// place of the old. Its details end as close then open leave them, but
// follow once and never see the master closed (every row shown) in between.
TEST_F(MasterDetailTest, AQueryReopenedEndsAsCloseThenOpenAndItsDetailsFollowOnce)
{
    master.reopen(QStringLiteral("select * from amo where clave = ?"), {QStringLiteral("b")}); // closed: opens
    detail.open();
    EXPECT_EQ(shown(), QStringList({"b1"}));

    std::vector<int> seen; // the detail's rows at each replacement of its rows
    QObject context;
    QObject::connect(&detail, &Dataset::rowsReset, &context, [&] { seen.push_back(detail.recordCount()); });
    const Emissions masterRows(&master, &Dataset::rowsReset);
    detail.edit();
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("b1-editado"));
    const long before = questions();
    master.reopen(QStringLiteral("select * from amo where id = ?"), {QStringLiteral("1")});
    EXPECT_EQ(scalar("SELECT nombre FROM hijo WHERE clave = 'b'"), "b1-editado") << "posted before";
    EXPECT_EQ(questions(), before + 3) << "the post, the new text and this count, nothing more";
    EXPECT_EQ(master.recordCount(), 1);
    EXPECT_EQ(master.currentIndex(), 0);
    EXPECT_EQ(shown(), QStringList({"a1", "a2"}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 2);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 8), 0) << "the detail never showed every row";
    EXPECT_EQ(masterRows.count(), 1);

    // A new text the server refuses: the query closes, as close then open
    // would leave it, and its detail shows every row.
    EXPECT_EQ(errorOf([&] { master.reopen(QStringLiteral("select * from amo_no_existe")); }).substr(0, 4), "q1: ");
    EXPECT_FALSE(master.isActive());
    EXPECT_EQ(detail.recordCount(), 8);

    // A detail's change that cannot be posted stops the replacement: the
    // query keeps its text and its rows.
    master.reopen(QStringLiteral("select * from amo where id = 1"));
    detail.insert();
    detail.fieldByName(QStringLiteral("clave")).setAsString(QStringLiteral("a")); // nombre stays NULL
    EXPECT_EQ(errorOf([&] { master.reopen(QStringLiteral("select * from amo")); }),
              "t1: Column 'nombre' cannot be null");
    EXPECT_TRUE(master.isActive());
    EXPECT_EQ(master.sql(), QStringLiteral("select * from amo where id = 1"));
    EXPECT_EQ(master.recordCount(), 1);
    EXPECT_EQ(detail.state(), Dataset::State::Insert);
}

TEST_F(MasterDetailTest, AMasterWithoutTheLinkFieldLeavesTheDetailClosed)
{
    master.setSql(QStringLiteral("select id from amo"));
    master.open();
    EXPECT_EQ(errorOf([&] { detail.open(); }), "q1: Field 'clave' not found");
    EXPECT_FALSE(detail.isActive());
    Table other(db1, QStringLiteral("t2"));
    other.setTableName(QStringLiteral("amo"));
    other.setMaster(&source, QStringLiteral("falta=id"));
    EXPECT_EQ(errorOf([&] { other.open(); }), "t2: Field 'falta' not found");
}

TEST_F(MasterDetailTest, ADataSourceGivenAnotherDatasetTakesItsDetailsAlong)
{
    Query other(db1, QStringLiteral("q2"));
    other.setSql(QStringLiteral("select * from amo where clave = 'b'"));
    other.open();
    master.open();
    detail.open();
    int resets = 0;
    QObject::connect(&source, &DataSource::rowsReset, [&] { ++resets; });
    source.setDataset(&other);
    EXPECT_EQ(shown(), QStringList({"b1"}));
    source.setDataset(nullptr);
    EXPECT_EQ(detail.recordCount(), 8) << "no master: every row";
    other.close();
    EXPECT_EQ(resets, 0) << "the source no longer passes on the notices of its old dataset";
    {
        Query gone(db1, QStringLiteral("q3"));
        source.setDataset(&gone);
    }
    EXPECT_EQ(source.dataset(), nullptr);
}

// A data source given another dataset while its details follow it: each
// detail completes its pending change first, then shows the new master's
// rows, its own details with it; the controls hear datasetChanged once the
// details have followed. A detail that fails to follow stops neither its
// siblings nor the switch, and its failure is raised after datasetChanged.
TEST_F(MasterDetailTest, ADataSourceSwitchedCompletesEachDetailFirstAndRaisesAfterEveryOneFollowed)
{
    DataSource detailSource(&detail);
    Query below(db1, QStringLiteral("q3")), sibling(db1, QStringLiteral("q2"));
    below.setSql(QStringLiteral("select * from hijo"));
    below.setMaster(&detailSource, QStringLiteral("id=id"));
    sibling.setSql(QStringLiteral("select * from amo"));
    sibling.setMaster(&source, QStringLiteral("clave=clave"));
    Query onB(db1, QStringLiteral("q4")), onZ(db1, QStringLiteral("q5"));
    onB.setSql(QStringLiteral("select * from amo where clave = 'b'"));
    onZ.setSql(QStringLiteral("select * from amo where clave = 'z'"));
    for (Dataset* dataset : std::initializer_list<Dataset*>{&master, &detail, &below, &sibling, &onB, &onZ})
        dataset->open();

    std::vector<QStringList> heard; // what the detail showed when the controls heard of the switch
    QObject context;
    QObject::connect(&source, &DataSource::datasetChanged, &context, [&] { heard.push_back(shown()); });
    detail.edit();
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("a1-editado"));
    source.setDataset(&onB);
    EXPECT_EQ(scalar("SELECT nombre FROM hijo WHERE id = 1"), "a1-editado") << "posted before following";
    EXPECT_EQ(detail.state(), Dataset::State::Browse);
    EXPECT_EQ(heard, std::vector<QStringList>({{"b1"}}));
    ASSERT_EQ(below.recordCount(), 1);
    EXPECT_EQ(below.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("b1"));
    EXPECT_EQ(sibling.fieldByName(QStringLiteral("clave")).asString(), QStringLiteral("b"));

    // 'z' has no rows here: the detail reads them, and that read fails.
    detail.setFetchMissingRows(true);
    sql.exec("RENAME TABLE hijo TO hijo_oculta");
    EXPECT_EQ(errorOf([&] { source.setDataset(&onZ); }),
              "t1: Table '" + nubora::test::TestDatabase::instance().name() + ".hijo' doesn't exist");
    sql.exec("RENAME TABLE hijo_oculta TO hijo");
    EXPECT_EQ(source.dataset(), &onZ);
    EXPECT_EQ(heard.size(), 2u) << "datasetChanged before the failure is raised";
    EXPECT_EQ(detail.recordCount(), 0);
    EXPECT_EQ(below.recordCount(), 0);
    EXPECT_EQ(sibling.fieldByName(QStringLiteral("clave")).asString(), QStringLiteral("z"));

    source.setDataset(nullptr);
    EXPECT_EQ(shown().size(), 8) << "no master: every row";
    EXPECT_EQ(sibling.recordCount(), 5);
}

// Rows another workstation stored after the detail was read: off by default,
// none are shown; with fetching on, a master value without rows here has
// them read, once, and every other move costs no statement.
TEST_F(MasterDetailTest, AFetchingDetailReadsTheRowsOfAValueItHasNoneOf)
{
    master.open();
    detail.open();
    sql.exec("INSERT INTO hijo (clave, nombre) VALUES ('z', 'z1'), ('Z', 'Z1'), ('a', 'a3')");
    sql.exec("UPDATE hijo SET clave = 'z' WHERE nombre = 'b1'"); // moved to another value
    const auto at = [&](int row) {
        master.moveTo(row);
        return shown();
    };

    EXPECT_FALSE(detail.fetchesMissingRows());
    long before = questions();
    EXPECT_EQ(at(4), QStringList());
    EXPECT_EQ(at(3), QStringList({"b1"}));
    EXPECT_EQ(questions(), before + 1) << "nothing sent";

    detail.setFetchMissingRows(true);
    before = questions();
    EXPECT_EQ(at(0), QStringList({"a1", "a2"})) << "a value with rows here is not read again";
    EXPECT_EQ(at(2), QStringList({"n1", "n2"}));
    EXPECT_EQ(questions(), before + 1);
    // 'Z' matches 'z' by the server's collation, and is kept but not shown;
    // b1 is the row read before, now under 'z'.
    before = questions();
    EXPECT_EQ(at(4), QStringList({"b1", "z1"}));
    EXPECT_EQ(questions(), before + 2) << "one read";
    EXPECT_EQ(detail.currentIndex(), 0);
    EXPECT_EQ(at(0), QStringList({"a1", "a2"}));
    EXPECT_EQ(at(4), QStringList({"b1", "z1"}));
    EXPECT_EQ(questions(), before + 3) << "read once";
    EXPECT_EQ(at(3), QStringList()) << "b1 is no longer under 'b'";

    // A row read so is edited, not inserted again.
    master.moveTo(4);
    ASSERT_TRUE(detail.locate(QStringLiteral("nombre"), QStringLiteral("z1")));
    detail.edit();
    detail.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("z1-bis"));
    detail.post();
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(nombre ORDER BY id) FROM hijo WHERE clave = 'z'"), "b1,z1-bis,Z1");
    master.close();
    EXPECT_EQ(detail.recordCount(), 10) << "every row once: the eight read, z1 and Z1";
}

// A read of missing rows that fails: the master has moved, the detail shows
// none and says so, the rows after it follow, and the error reaches the
// caller.
TEST_F(MasterDetailTest, AFailedFetchLeavesTheMasterMovedAndEveryDetailFollowing)
{
    detail.setFetchMissingRows(true);
    DataSource detailSource(&detail);
    Query below(db1, QStringLiteral("q3")), sibling(db1, QStringLiteral("q2"));
    below.setSql(QStringLiteral("select * from hijo"));
    below.setMaster(&detailSource, QStringLiteral("id=id"));
    sibling.setSql(QStringLiteral("select * from amo"));
    sibling.setMaster(&source, QStringLiteral("clave=clave"));
    master.open();
    detail.open();
    below.open();
    sibling.open();
    ASSERT_EQ(below.recordCount(), 1);

    sql.exec("RENAME TABLE hijo TO hijo_oculta");
    Emissions masterMoved(&master, &Dataset::currentRowChanged), detailReset(&detail, &Dataset::rowsReset);
    EXPECT_EQ(errorOf([&] { master.moveTo(4); }),
              "t1: Table '" + nubora::test::TestDatabase::instance().name() + ".hijo' doesn't exist");
    EXPECT_EQ(master.currentIndex(), 4);
    EXPECT_EQ(masterMoved.count(), 1);
    EXPECT_EQ(detail.recordCount(), 0);
    EXPECT_EQ(detail.currentIndex(), -1);
    EXPECT_TRUE(detail.eof());
    EXPECT_EQ(detailReset.count(), 1);
    EXPECT_EQ(below.recordCount(), 0);
    EXPECT_EQ(sibling.recordCount(), 1);
    EXPECT_EQ(sibling.fieldByName(QStringLiteral("clave")).asString(), QStringLiteral("z"));

    // Values with rows here need no server.
    master.moveTo(0);
    EXPECT_EQ(shown(), QStringList({"a1", "a2"}));
    EXPECT_EQ(below.recordCount(), 1);
    sql.exec("RENAME TABLE hijo_oculta TO hijo");
    sql.exec("INSERT INTO hijo (clave, nombre) VALUES ('z', 'z1')");
    master.moveTo(4);
    EXPECT_EQ(shown(), QStringList({"z1"}));
}

// The inventory window's chain: search result -> product row -> its company.
TEST_F(MasterDetailTest, AChainOfLinksFollowsFromTheFirstMaster)
{
    sql.exec("DROP TABLE IF EXISTS empresas_c, productos_c");
    sql.exec(
        "CREATE TABLE empresas_c (id INT AUTO_INCREMENT PRIMARY KEY, cve_empresa VARCHAR(10), nombre VARCHAR(80))");
    sql.exec("CREATE TABLE productos_c (id INT AUTO_INCREMENT PRIMARY KEY, descripcion VARCHAR(60), cve_empresa "
             "VARCHAR(10))");
    sql.exec("INSERT INTO empresas_c (cve_empresa, nombre) VALUES ('E1', 'Abarrotes'), ('E2', 'Lácteos')");
    sql.exec(
        "INSERT INTO productos_c (descripcion, cve_empresa) VALUES ('Arroz', 'E1'), ('Leche', 'E2'), ('Frijol', 'E1')");
    Query q3(db1, QStringLiteral("q3"));
    DataSource ds4(&q3);
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("productos_c"));
    t1.setMaster(&ds4, QStringLiteral("id=id"));
    DataSource ds2(&t1);
    Query q1(db1, QStringLiteral("q1"));
    q1.setSql(QStringLiteral("select * from empresas_c"));
    q1.setMaster(&ds2, QStringLiteral("cve_empresa=cve_empresa"));
    t1.open();
    q1.open();
    auto company = [&] { return q1.recordCount() ? q1.fieldByName(QStringLiteral("nombre")).asString() : QString(); };

    // Before any search: every product, standing on the first.
    EXPECT_EQ(t1.recordCount(), 3);
    EXPECT_EQ(company(), QStringLiteral("Abarrotes"));

    q3.setSql(QStringLiteral("select * from productos_c where descripcion like ?"), {QStringLiteral("%e%")});
    q3.open(); // Leche
    EXPECT_EQ(t1.recordCount(), 1);
    EXPECT_EQ(t1.fieldByName(QStringLiteral("descripcion")).asString(), QStringLiteral("Leche"));
    EXPECT_EQ(company(), QStringLiteral("Lácteos"));

    q3.setSql(QStringLiteral("select * from productos_c where descripcion like ?"), {QStringLiteral("%nada%")});
    EXPECT_EQ(t1.recordCount(), 3) << "replacing the text closes the search";
    q3.open();
    EXPECT_EQ(t1.recordCount(), 0);
    EXPECT_EQ(q1.recordCount(), 0);
    t1.edit(); // nothing to edit: a new row
    EXPECT_EQ(t1.state(), Dataset::State::Insert);
    t1.fieldByName(QStringLiteral("descripcion")).setAsString(QStringLiteral("Azúcar"));
    t1.fieldByName(QStringLiteral("cve_empresa")).setAsString(QStringLiteral("E2"));
    t1.post();
    t1.refresh();
    EXPECT_EQ(t1.recordCount(), 0) << "the new product is not the searched one";
    EXPECT_EQ(scalar("SELECT id FROM productos_c WHERE descripcion = 'Azúcar'"), "4");
}

} // namespace
