// Opening datasets, field kinds and declared fields, moving, locating,
// the editing states, read-only queries and refresh.
#include "data_fixture.h"
#include "query.h"
#include "table.h"

#include <QDateTime>

using nubora::data::Dataset;
using nubora::data::FieldKind;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::errorOf;

namespace {

// GoogleTest builds a new fixture for each test, and the base class has opened db1 before this
// constructor runs. Each test therefore starts with four fresh rows in gente and may change them
// freely.
class DatasetTest : public DataTest {
protected:
    DatasetTest()
    {
        // The database outlives a single test, so the table left by the one before must go first
        // or the CREATE would fail. A new table also starts its ids at 1 again.
        sql.exec("DROP TABLE IF EXISTS gente");
        sql.exec("CREATE TABLE gente (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20), pais VARCHAR(40))");
        // Tests below count on these rows and their order: Ana 0, Luis 1, Ángel 2, ana 3. 'Ana'
        // and 'ana' differ in case alone, for the locate and delete tests, and the last pais is
        // NULL to show how a missing value reads.
        sql.exec("INSERT INTO gente (nombre, pais) VALUES ('Ana', 'México'), ('Luis', 'Perú'), "
                 "('Ángel', 'España'), ('ana', NULL)");
    }

    QString nombre(Dataset& d) { return d.fieldByName(QStringLiteral("nombre")).asString(); }
    // Reads a field over the rows by index with textAt, calling neither next nor moveTo. A NULL
    // comes out as empty text, so it cannot be told from '' here.
    QStringList column(Dataset& d, const char* field)
    {
        QStringList values;
        for (int i = 0; i < d.recordCount(); ++i)
            values << d.textAt(i, d.fieldByName(QString::fromUtf8(field)));
        return values;
    }
};

TEST_F(DatasetTest, TableReadsTheWholeTableAndStandsOnItsFirstRow)
{
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("gente"));
    t1.open();
    EXPECT_EQ(t1.state(), Dataset::State::Browse);
    EXPECT_EQ(t1.recordCount(), 4);
    EXPECT_EQ(t1.currentIndex(), 0);
    EXPECT_TRUE(t1.bof());
    EXPECT_FALSE(t1.eof());
    // In the order the server returns the rows.
    QStringList server;
    // The statement has no ORDER BY, so the expected order is asked of the server over the second
    // session instead of being written down. row[1] is nombre; dereferencing it needs a value, and
    // no row of gente has a NULL there.
    for (const auto& row : sql.rows("SELECT * FROM gente"))
        server << QString::fromStdString(*row[1]);
    EXPECT_EQ(column(t1, "nombre"), server);
    QStringList names;
    for (auto* f : t1.fields())
        names << f->name();
    EXPECT_EQ(names, QStringList({"id", "nombre", "pais"}));
    t1.open(); // opening an open dataset does nothing
    EXPECT_EQ(t1.recordCount(), 4);
}

TEST_F(DatasetTest, QueryRunsItsTextAndReplacingTheTextClosesIt)
{
    Query q1(db1, QStringLiteral("q1"));
    // Of the four pais values 'Perú' alone begins with P; the NULL matches no LIKE pattern, so one
    // row comes back.
    q1.setSql(QStringLiteral("select nombre from gente where pais like 'P%'"));
    q1.open();
    EXPECT_EQ(column(q1, "nombre"), QStringList({"Luis"}));
    q1.setSql(QStringLiteral("select pais from gente"));
    EXPECT_FALSE(q1.isActive());
    // After setSql the old result's fields are gone too: the lookup fails as an unknown field, not
    // as an operation on a closed dataset.
    EXPECT_EQ(errorOf([&] { q1.fieldByName(QStringLiteral("nombre")); }), "q1: Field 'nombre' not found");
    q1.open();
    EXPECT_EQ(column(q1, "pais"), QStringList({"México", "Perú", "España", ""}));
    EXPECT_TRUE(q1.fieldByName(QStringLiteral("PAIS")).asString() == QStringLiteral("México"))
        << "field names match without regard to case";
}

TEST_F(DatasetTest, OpenFailuresCarryTheServerTextAndLeaveTheDatasetClosed)
{
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("no_existe"));
    // The text after "t1: " is the server's, which qualifies the table with its database, so the
    // expected message is put together from the test database's name.
    EXPECT_EQ(errorOf([&] { t1.open(); }),
              "t1: Table '" + nubora::test::TestDatabase::instance().name() + ".no_existe' doesn't exist");
    EXPECT_FALSE(t1.isActive());
    Query q1(db1, QStringLiteral("q1"));
    // This has to run before the first setSql: it checks a query that has never been given a text,
    // which fails with a message of its own.
    EXPECT_EQ(errorOf([&] { q1.open(); }), "q1: No SQL statement to run");
    q1.setSql(QStringLiteral("selec nombre from gente"));
    // Just the start of the message is compared, since the server goes on with advice and a piece
    // of the statement that may differ between servers.
    EXPECT_NE(errorOf([&] { q1.open(); }).find("q1: You have an error in your SQL syntax"), std::string::npos);
    EXPECT_FALSE(q1.isActive());
}

TEST_F(DatasetTest, ServerTypesBecomeFieldKinds)
{
    sql.exec("DROP TABLE IF EXISTS tipos");
    sql.exec("CREATE TABLE tipos (c_varchar VARCHAR(10), c_char CHAR(5), c_text TEXT, c_tiny TINYINT, "
             "c_small SMALLINT, c_medium MEDIUMINT, c_int INT, c_uint INT UNSIGNED, c_big BIGINT, "
             "c_decimal DECIMAL(14,2), c_double DOUBLE, c_float FLOAT, c_date DATE, c_time TIME, "
             "c_datetime DATETIME, c_blob BLOB, c_varbinary VARBINARY(8), c_utf8 VARCHAR(12) CHARACTER SET utf8mb4)");
    // A row gives a column, the kind it must become and its width. Width counts characters and is
    // 0 for kinds other than String: c_utf8 is 12 although its characters may take four bytes each
    // in the table. INT UNSIGNED reaches 4294967295, past the 2147483647 of a signed 32-bit
    // integer, hence LargeInt and not Integer.
    struct Case {
        const char* field;
        FieldKind kind;
        const char* name;
        int width;
    };
    const Case cases[] = {
        {"c_varchar", FieldKind::String, "String", 10},
        {"c_char", FieldKind::String, "String", 5},
        {"c_text", FieldKind::Memo, "Memo", 0},
        {"c_tiny", FieldKind::Integer, "Integer", 0},
        {"c_small", FieldKind::Integer, "Integer", 0},
        {"c_medium", FieldKind::Integer, "Integer", 0},
        {"c_int", FieldKind::Integer, "Integer", 0},
        {"c_uint", FieldKind::LargeInt, "LargeInt", 0},
        {"c_big", FieldKind::LargeInt, "LargeInt", 0},
        {"c_decimal", FieldKind::Float, "Float", 0},
        {"c_double", FieldKind::Float, "Float", 0},
        {"c_float", FieldKind::Float, "Float", 0},
        {"c_date", FieldKind::Date, "Date", 0},
        {"c_time", FieldKind::Time, "Time", 0},
        {"c_datetime", FieldKind::DateTime, "DateTime", 0},
        {"c_blob", FieldKind::Blob, "Blob", 0},
        {"c_varbinary", FieldKind::Bytes, "Bytes", 0},
        {"c_utf8", FieldKind::String, "String", 12},
    };
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("tipos"));
    t1.open();
    // Ties the table to the list: a column added to the CREATE without a case of its own fails
    // here instead of going unchecked.
    ASSERT_EQ(t1.fields().size(), std::size(cases));
    for (const Case& c : cases) {
        const auto& f = t1.fieldByName(QString::fromUtf8(c.field));
        EXPECT_EQ(f.kind(), c.kind) << c.field;
        EXPECT_EQ(f.kindName().toStdString(), c.name) << c.field;
        EXPECT_EQ(f.width(), c.width) << c.field;
    }
}

TEST_F(DatasetTest, DeclaredFieldsMustBeInTheResultWithTheirKind)
{
    struct Case {
        const char* field;
        FieldKind kind;
        const char* message;
    };
    sql.exec("DROP TABLE IF EXISTS decl");
    sql.exec("CREATE TABLE decl (id BIGINT PRIMARY KEY, nota TEXT, nombre VARCHAR(20), precio DECIMAL(8,2))");
    // A declared kind must equal the real one, with no conversion to a near relative: BIGINT is
    // not taken as Integer, nor TEXT as String, nor DECIMAL as Integer.
    const Case cases[] = {
        {"falta", FieldKind::String, "t1: Field 'falta' not found"},
        {"id", FieldKind::Integer, "t1: Type mismatch for field 'id', expecting: Integer actual: LargeInt"},
        {"nota", FieldKind::String, "t1: Type mismatch for field 'nota', expecting: String actual: Memo"},
        {"precio", FieldKind::Integer, "t1: Type mismatch for field 'precio', expecting: Integer actual: Float"},
    };
    for (const Case& c : cases) {
        // A table made anew for each case keeps the declarations of one from reaching the next.
        Table t1(db1, QStringLiteral("t1"));
        t1.setTableName(QStringLiteral("decl"));
        // A correct declaration goes first, so the failure can come from the second field alone,
        // and one good field does not let the open through.
        t1.declareField(QStringLiteral("nombre"), FieldKind::String, 20);
        t1.declareField(QString::fromUtf8(c.field), c.kind, 20);
        EXPECT_EQ(errorOf([&] { t1.open(); }), c.message);
        EXPECT_FALSE(t1.isActive());
    }
    // The declared fields are the dataset's only fields.
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("decl"));
    // Declared in the reverse of the table's order, where nombre stands before precio: the checks
    // below show that fields() follows the declarations. The last argument for nombre marks it as
    // required.
    t1.declareField(QStringLiteral("precio"), FieldKind::Float);
    t1.declareField(QStringLiteral("nombre"), FieldKind::String, 20, true);
    t1.open();
    ASSERT_EQ(t1.fields().size(), 2u);
    EXPECT_EQ(t1.fields()[0]->name(), QStringLiteral("precio"));
    EXPECT_TRUE(t1.fields()[1]->required());
    // nota is a real column of decl, but it was not declared, so the dataset does not know it. The
    // key column id is left out in the same way.
    EXPECT_EQ(errorOf([&] { t1.fieldByName(QStringLiteral("nota")); }), "t1: Field 'nota' not found");
}

TEST_F(DatasetTest, MovesAmongTheRowsWithEndTests)
{
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("gente"));
    t1.open();
    // Already on the first row: prior stays there and raises nothing.
    t1.prior();
    EXPECT_TRUE(t1.bof());
    EXPECT_EQ(nombre(t1), QStringLiteral("Ana"));
    t1.next();
    EXPECT_EQ(nombre(t1), QStringLiteral("Luis"));
    EXPECT_FALSE(t1.bof());
    t1.last();
    // last() sets eof at once, while the current row is still a readable one. Arriving on the same
    // row with next() does not, as the loop below depends on.
    EXPECT_TRUE(t1.eof());
    EXPECT_EQ(nombre(t1), QStringLiteral("ana"));
    t1.next(); // past the end: stays on the last row
    EXPECT_TRUE(t1.eof());
    EXPECT_EQ(nombre(t1), QStringLiteral("ana"));
    t1.first();
    EXPECT_FALSE(t1.eof());
    int walked = 0;
    // With four rows, the first three next() calls end on row 3 with eof still false, so that row
    // is counted too; the fourth cannot move and sets eof, leaving walked at 4. Were eof set on
    // reaching the last row, the walk would stop at 3.
    while (!t1.eof()) {
        ++walked;
        t1.next();
    }
    EXPECT_EQ(walked, 4);

    Query empty(db1, QStringLiteral("q1"));
    // Auto-increment ids start at 1, so no row matches. An open dataset without rows is at both
    // ends at once, and its fields exist and read as NULL, whereas a closed one raises on a move.
    empty.setSql(QStringLiteral("select * from gente where id < 0"));
    empty.open();
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_EQ(empty.recordCount(), 0);
    EXPECT_TRUE(empty.fieldByName(QStringLiteral("nombre")).isNull());
    EXPECT_EQ(empty.fieldByName(QStringLiteral("nombre")).asString(), QString());
    empty.close();
    EXPECT_EQ(errorOf([&] { empty.next(); }), "q1: Cannot perform this operation on a closed dataset");
}

TEST_F(DatasetTest, LocateMatchesTheWholeValueExactlyOrInUpperCase)
{
    Query q1(db1, QStringLiteral("q1"));
    q1.setSql(QStringLiteral("select * from gente"));
    q1.open();
    struct Case {
        const char* value;
        bool caseInsensitive;
        int found; // row, -1 when not found
    };
    // The search begins at the first row, not the current one: "ana" without regard to case finds
    // row 0 although row 1 is current, and with exact case passes 'Ana' and finds row 3.
    // Upper-casing covers accented letters ("ÁNGEL" finds 'Ángel'), but an accent still counts
    // ("Angel" does not). Part of a value or a trailing space is no match, and a character outside
    // Latin-1 simply finds nothing.
    const Case cases[] = {
        {"ana", false, 3},   {"ana", true, 0},     {"ANA", false, -1}, {"An", true, -1},    {"ÁNGEL", true, 2},
        {"Angel", true, -1}, {"Luis ", false, -1}, {"", false, -1},    {"Ana☕", false, -1},
    };
    for (const Case& c : cases) {
        // Row 1 is the answer to none of the cases, so an index of 1 afterwards can only mean that
        // the dataset did not move.
        q1.moveTo(1);
        EXPECT_EQ(q1.locate(QStringLiteral("nombre"), QString::fromUtf8(c.value), c.caseInsensitive), c.found >= 0)
            << c.value;
        EXPECT_EQ(q1.currentIndex(), c.found >= 0 ? c.found : 1) << c.value << ": not found keeps the current row";
    }
    // Row 3 has a NULL pais that asString would give as empty text; locate must not take the two
    // for equal.
    EXPECT_FALSE(q1.locate(QStringLiteral("pais"), QString(), false)) << "NULL is no text";
    // An unknown field is an error, not a search without a result, so a misspelt name cannot pass
    // for "not found".
    EXPECT_EQ(errorOf([&] { q1.locate(QStringLiteral("edad"), QStringLiteral("3")); }), "q1: Field 'edad' not found");
}

TEST_F(DatasetTest, QueriesRefuseEveryChange)
{
    Query q1(db1, QStringLiteral("q1"));
    q1.setSql(QStringLiteral("select * from gente"));
    q1.open();
    const std::string refusal = "q1: Cannot modify a read-only dataset";
    EXPECT_EQ(errorOf([&] { q1.insert(); }), refusal);
    EXPECT_EQ(errorOf([&] { q1.edit(); }), refusal);
    EXPECT_EQ(errorOf([&] { q1.deleteRecord(); }), refusal);
    // On a query even a direct assignment gives the read-only message; a table in Browse answers
    // "not in edit or insert mode" instead.
    EXPECT_EQ(errorOf([&] { q1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("x")); }), refusal);
    EXPECT_EQ(q1.state(), Dataset::State::Browse);
}

TEST_F(DatasetTest, EditStartsAnInsertOnAnEmptyDatasetAndDoesNothingWhilePending)
{
    sql.exec("DROP TABLE IF EXISTS vacia");
    sql.exec("CREATE TABLE vacia (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20))");
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("vacia"));
    t1.open();
    // There is no row to edit, so edit() turns into an insert and the state is Insert, not Edit.
    t1.edit();
    EXPECT_EQ(t1.state(), Dataset::State::Insert);
    t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("Rosa"));
    t1.edit(); // pending: nothing happens, the typed value stays
    EXPECT_EQ(t1.state(), Dataset::State::Insert);
    EXPECT_EQ(nombre(t1), QStringLiteral("Rosa"));
    t1.post();
    // Read through the second session, so this shows what the server has stored and not what the
    // dataset holds in memory.
    EXPECT_EQ(scalar("SELECT nombre FROM vacia"), "Rosa");

    t1.edit();
    EXPECT_EQ(t1.state(), Dataset::State::Edit);
    t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("Rosario"));
    t1.cancel();
    EXPECT_EQ(nombre(t1), QStringLiteral("Rosa"));
    // cancel() has put the dataset back in Browse, where an assignment is refused.
    EXPECT_EQ(errorOf([&] { t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("x")); }),
              "t1: Dataset not in edit or insert mode");

    // insert and moving complete a pending change: posted when assigned...
    t1.edit();
    t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("Rosalía"));
    // insert() first posts the pending edit, which the second session then sees, and afterwards
    // opens a new row that is still untouched.
    t1.insert();
    EXPECT_EQ(scalar("SELECT nombre FROM vacia"), "Rosalía");
    // ...dropped when nothing was.
    const long before = questions();
    // Leaving the new row, to which nothing was assigned, drops it without a post: recordCount is
    // back to 1.
    t1.first();
    EXPECT_EQ(t1.state(), Dataset::State::Browse);
    EXPECT_EQ(t1.recordCount(), 1);
    EXPECT_EQ(questions(), before + 1) << "dropping an untouched row sends nothing";
}

TEST_F(DatasetTest, ClosingOrDestroyingADatasetDropsItsPendingChange)
{
    const long before = questions();
    {
        // The block ends the table's life with an insert still pending, so the destructor has run
        // before the statements are counted.
        Table t1(db1, QStringLiteral("t1"));
        t1.setTableName(QStringLiteral("gente"));
        t1.open();
        t1.edit();
        t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("cerrado"));
        t1.close();
        EXPECT_EQ(t1.state(), Dataset::State::Inactive);
        t1.open();
        t1.insert();
        t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("destruido"));
    }
    // The 4 is made up of the first open, the edit's read, the second open and this questions()
    // call itself. insert, close and the destructor send nothing; a post from either of the last
    // two would raise the count.
    EXPECT_EQ(questions(), before + 4) << "two opens and the edit's read of its row, nothing else";
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM gente WHERE nombre IN ('cerrado', 'destruido')"), "0");
}

TEST_F(DatasetTest, ATableKeepingNoReadRowsHoldsOnlyTheRowsItInserts)
{
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("gente"));
    // Set before the open, which is when rows would be kept. The fields and the key are known
    // afterwards although recordCount is 0.
    t1.setKeepReadRows(false);
    const long before = questions();
    t1.open();
    EXPECT_EQ(questions(), before + 2) << "one statement (and this count)";
    EXPECT_EQ(t1.state(), Dataset::State::Browse);
    EXPECT_EQ(t1.recordCount(), 0);
    EXPECT_TRUE(t1.eof());
    ASSERT_EQ(t1.fields().size(), 3u);
    EXPECT_TRUE(t1.fieldByName(QStringLiteral("id")).isPrimaryKey());

    t1.insert();
    t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("Zoe"));
    t1.post();
    ASSERT_EQ(t1.recordCount(), 1);
    // The test never assigned id: after the post the field holds the value the server gave, and
    // the statements below find the row by it.
    const QString id = t1.fieldByName(QStringLiteral("id")).asString();
    EXPECT_EQ(scalar("SELECT nombre FROM gente WHERE id = " + id.toStdString()), "Zoe");

    // An edit starts from the stored row, as for any table.
    sql.exec("UPDATE gente SET pais = 'Chile' WHERE id = " + id.toStdString());
    // edit() reads the row from the server again, so the 'Chile' written by the other session
    // shows up before anything is assigned, and posting a new nombre does not overwrite it.
    t1.edit();
    EXPECT_EQ(t1.fieldByName(QStringLiteral("pais")).asString(), QStringLiteral("Chile"));
    t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("Zoé"));
    t1.post();
    EXPECT_EQ(scalar("SELECT CONCAT(nombre, '/', pais) FROM gente WHERE id = " + id.toStdString()), "Zoé/Chile");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM gente"), "5");

    // A statement the server refuses raises its text; the table stays closed.
    t1.close();
    t1.setTableName(QStringLiteral("no_existe"));
    // rfind with position 0 looks at the start of the text alone, so this asks for the prefix "t1:
    // ". The "(no error)" of an open that succeeds would fail it.
    EXPECT_EQ(errorOf([&] { t1.open(); }).rfind("t1: ", 0), 0u);
    EXPECT_FALSE(t1.isActive());
}

// A table keeping no read rows asks the server for its columns only: what
// the open costs does not grow with the rows stored, and the columns, their
// kinds and flags, and the key that finds a row are those of a table that
// reads every row. Tables by the key they have: an auto-increment primary
// key, a unique index, none at all, and the login records (by their id, or
// in a shop's key-less log by all of their columns).
TEST_F(DatasetTest, ATableKeepingNoReadRowsReadsNoRowAndKnowsItsColumnsAsEver)
{
    // Measures an open as the growth of the bytes sent to db1's session. Reading the counter costs
    // bytes as well, so a figure means something only beside another taken in the same way.
    const auto openCost = [&](Table& t) {
        const long before = sessionStatus("Bytes_sent");
        t.open();
        return sessionStatus("Bytes_sent") - before;
    };
    Table few(db1, QStringLiteral("few"));
    few.setTableName(QStringLiteral("gente"));
    few.setKeepReadRows(false);
    // Measured while gente still has its four rows; the next statement adds 5000 to the same
    // table.
    const long fewCost = openCost(few);
    // seq_1_to_5000 is a virtual table of MariaDB's Sequence engine, giving the numbers 1 to 5000
    // without a table to fill.
    sql.exec("INSERT INTO gente (nombre, pais) SELECT CONCAT('Persona ', seq), 'Chile' FROM seq_1_to_5000");
    Table many(db1, QStringLiteral("many"));
    many.setTableName(QStringLiteral("gente"));
    many.setKeepReadRows(false);
    // The status's own answer may take a digit more.
    EXPECT_LE(openCost(many), fewCost + 4) << "4 rows: " << fewCost << " bytes";
    EXPECT_EQ(many.recordCount(), 0);

    sql.exec("DROP TABLE IF EXISTS por_codigo, sin_clave");
    // codigo is NOT NULL, so its unique index can stand in for a primary key. The UNSIGNED price
    // adds a column flag to the comparison below.
    sql.exec("CREATE TABLE por_codigo (codigo CHAR(5) NOT NULL, nombre VARCHAR(20), precio DECIMAL(8,2) UNSIGNED, "
             "UNIQUE KEY (codigo))");
    sql.exec("INSERT INTO por_codigo VALUES ('A1', 'Café', 10.5), ('B2', 'Té', 3)");
    // No index at all: a row of this table can be told from the others by its column values alone.
    sql.exec("CREATE TABLE sin_clave (nombre VARCHAR(20), dia DATE, hora TIME, nota TEXT)");
    sql.exec("INSERT INTO sin_clave VALUES ('Ana', '2026-01-05', '08:00:00', 'x'), ('ana', NULL, NULL, NULL)");
    // log is not created here but comes with the test database, so it is emptied, not dropped, and
    // then given one known row.
    sql.exec("DELETE FROM log");
    sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
             "('caja1', '2026-01-05', '08:00:00', '2026-01-05', '16:00:00', 'caja-norte', '10.0.0.5', 'NO')");
    struct Case {
        const char* table;
        const char* edited; // a text column the edit changes
        const char* key;    // how the server finds the row
    };
    for (const Case& c :
         {Case{"gente", "pais", "id"}, Case{"por_codigo", "nombre", "codigo"}, Case{"sin_clave", "nota", "nombre"},
          Case{"log", "estado", nubora::test::shapeHasUserKeys() ? "id" : "usuario"}}) {
        SCOPED_TRACE(c.table);
        // What the server tells of each column, with and without the rows.
        MYSQL_RES* all = nubora::data::query(db1, std::string("SELECT * FROM ") + c.table, QString());
        MYSQL_RES* none = nubora::data::query(db1, std::string("SELECT * FROM ") + c.table + " LIMIT 0", QString());
        // The loop runs to the first result's count and indexes both, so unequal counts must end
        // the test here.
        ASSERT_EQ(mysql_num_fields(all), mysql_num_fields(none));
        EXPECT_EQ(mysql_num_rows(none), 0u);
        for (unsigned i = 0; i < mysql_num_fields(all); ++i) {
            const MYSQL_FIELD& a = mysql_fetch_fields(all)[i];
            const MYSQL_FIELD& n = mysql_fetch_fields(none)[i];
            EXPECT_EQ(std::string(a.name), std::string(n.name));
            EXPECT_EQ(a.type, n.type) << a.name;
            EXPECT_EQ(a.length, n.length) << a.name;
            EXPECT_EQ(a.flags, n.flags) << a.name;
            EXPECT_EQ(a.decimals, n.decimals) << a.name;
            EXPECT_EQ(a.charsetnr, n.charsetnr) << a.name;
        }
        // The results of query() belong to the caller and are freed here, after the last use of a
        // and n, which point into them.
        mysql_free_result(all);
        mysql_free_result(none);

        Table kept(db1, QStringLiteral("kept"));
        Table flat(db1, QStringLiteral("flat"));
        kept.setTableName(QString::fromLatin1(c.table));
        flat.setTableName(QString::fromLatin1(c.table));
        flat.setKeepReadRows(false);
        kept.open();
        flat.open();
        EXPECT_EQ(flat.recordCount(), 0);
        ASSERT_EQ(flat.fields().size(), kept.fields().size());
        for (size_t i = 0; i < kept.fields().size(); ++i) {
            // kept read all the rows and flat none; name, kind, width and key flags must agree,
            // since flat builds its later statements without ever having seen a row.
            const nubora::data::Field& k = *kept.fields()[i];
            const nubora::data::Field& f = *flat.fields()[i];
            EXPECT_EQ(f.name(), k.name());
            EXPECT_EQ(f.kind(), k.kind()) << k.name().toStdString();
            EXPECT_EQ(f.width(), k.width()) << k.name().toStdString();
            EXPECT_EQ(f.isPrimaryKey(), k.isPrimaryKey()) << k.name().toStdString();
            EXPECT_EQ(f.isAutoIncrement(), k.isAutoIncrement()) << k.name().toStdString();
        }

        // A row inserted, then edited and saved: found by its key, the
        // other rows untouched.
        const std::string count = scalar(std::string("SELECT COUNT(*) FROM ") + c.table);
        flat.insert();
        // Fields of other kinds stay unassigned: the auto-increment id is left to the server, and
        // a price or note stays NULL. One date and time serves both Date and Time fields, as each
        // takes its own part.
        for (nubora::data::Field* f : flat.fields()) {
            if (f->kind() == FieldKind::String)
                f->setAsString(QStringLiteral("N9"));
            else if (f->kind() == FieldKind::Date || f->kind() == FieldKind::Time)
                f->setAsDateTime(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
        }
        flat.post();
        ASSERT_EQ(flat.recordCount(), 1);
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + c.table), std::to_string(std::stoi(count) + 1));
        // For a table found by an auto-increment id this is the number the server gave; for
        // por_codigo and sin_clave it is the 'N9' just inserted. The edit changes another column,
        // so the key still finds the row afterwards.
        const std::string key = flat.fieldByName(QString::fromLatin1(c.key)).asString().toStdString();
        EXPECT_FALSE(key.empty());
        flat.edit();
        flat.fieldByName(QString::fromLatin1(c.edited)).setAsString(QStringLiteral("Z8"));
        flat.post();
        // The first count shows that the inserted row was the one changed, the second that no
        // other row was changed with it; neither proves both.
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE " + c.edited + " = 'Z8' AND " +
                         c.key + " = '" + key + "'"),
                  "1");
        EXPECT_EQ(scalar(std::string("SELECT COUNT(*) FROM ") + c.table + " WHERE " + c.edited + " = 'Z8'"), "1");
    }
}

TEST_F(DatasetTest, RefreshReadsAgainAndReturnsToTheRowWithTheSameKey)
{
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("gente"));
    t1.open();
    // A row that will move: once 'Ana' is deleted, Ángel comes one place earlier, so a refresh
    // that went back to index 2 would stand on the wrong row.
    t1.moveTo(2); // Ángel
    const QString id = t1.fieldByName(QStringLiteral("id")).asString();
    sql.exec("INSERT INTO gente (nombre) VALUES ('Zoe')");
    // BINARY compares the bytes, so 'ana' is kept. Four rows, one added and one deleted, make the
    // 4 expected after the refresh.
    sql.exec("DELETE FROM gente WHERE BINARY nombre = 'Ana'");
    sql.exec("UPDATE gente SET pais = 'Chile' WHERE id = " + id.toStdString());
    t1.refresh();
    EXPECT_EQ(t1.recordCount(), 4);
    EXPECT_EQ(t1.fieldByName(QStringLiteral("id")).asString(), id);
    EXPECT_EQ(t1.fieldByName(QStringLiteral("pais")).asString(), QStringLiteral("Chile"));

    // The row is gone: refresh stands on the first row.
    sql.exec("DELETE FROM gente WHERE id = " + id.toStdString());
    t1.refresh();
    EXPECT_EQ(t1.currentIndex(), 0);
    EXPECT_EQ(t1.recordCount(), 3);
}

TEST_F(DatasetTest, RefreshOfATableWithoutPrimaryKeyReturnsToTheRowByItsUniqueIndex)
{
    // A nullable column: the index is no primary key to the server.
    sql.exec("DROP TABLE IF EXISTS sucursal");
    // NULLs may repeat in a unique index, so a nullable codigo cannot serve as a primary key; the
    // refresh has to find the row through the index itself.
    sql.exec("CREATE TABLE sucursal (codigo VARCHAR(10), nombre VARCHAR(20), UNIQUE KEY por_codigo (codigo))");
    sql.exec("INSERT INTO sucursal VALUES ('N1', 'Norte'), ('C1', 'Centro'), ('S1', 'Sur')");
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("sucursal"));
    t1.open();
    // An ASSERT, because what follows means nothing unless C1 is the current row before the
    // refresh.
    ASSERT_TRUE(t1.locate(QStringLiteral("codigo"), QStringLiteral("C1")));
    // Another workstation renames the row: found by its code, not by every column.
    sql.exec("UPDATE sucursal SET nombre = 'Centro Viejo' WHERE codigo = 'C1'");
    t1.refresh();
    EXPECT_EQ(t1.fieldByName(QStringLiteral("codigo")).asString(), QStringLiteral("C1"));
    // The new name shows that the row was read again and not just found: a search by all the old
    // values would have missed it.
    EXPECT_EQ(nombre(t1), QStringLiteral("Centro Viejo"));
}

TEST_F(DatasetTest, DatesAndTimesKeepTheirPartOfADateAndTime)
{
    sql.exec("DROP TABLE IF EXISTS reloj");
    sql.exec("CREATE TABLE reloj (id INT AUTO_INCREMENT PRIMARY KEY, d DATE, t TIME, s VARCHAR(30))");
    Table t1(db1, QStringLiteral("t1"));
    t1.setTableName(QStringLiteral("reloj"));
    t1.open();
    t1.insert();
    // The 700 milliseconds are there to show that fractions are cut, not rounded: rounding up
    // would pass midnight into the next year.
    const QDateTime late(QDate(2026, 12, 31), QTime(23, 59, 59, 700));
    t1.fieldByName(QStringLiteral("d")).setAsDateTime(late);
    t1.fieldByName(QStringLiteral("t")).setAsDateTime(late);
    // A text field takes both parts, written as date, space and time.
    t1.fieldByName(QStringLiteral("s")).setAsDateTime(late);
    t1.post();
    EXPECT_EQ(sql.rows("SELECT d, t, s FROM reloj")[0],
              nubora::test::Row({"2026-12-31", "23:59:59", "2026-12-31 23:59:59"}));
    t1.refresh();
    EXPECT_EQ(t1.fieldByName(QStringLiteral("d")).asDate(), QDate(2026, 12, 31));
    EXPECT_EQ(t1.fieldByName(QStringLiteral("t")).asTime(), QTime(23, 59, 59));
    t1.edit();
    // This message names the field and has no "t1: " in front, unlike the dataset's own errors.
    // The refused text leaves the edit open, so the next assignment still works.
    EXPECT_EQ(errorOf([&] { t1.fieldByName(QStringLiteral("d")).setAsString(QStringLiteral("31 de mayo")); }),
              "'31 de mayo' is not a valid date for field 'd'");
    // Empty text clears a date field to NULL and is not refused as an invalid date.
    t1.fieldByName(QStringLiteral("d")).setAsString(QString());
    EXPECT_TRUE(t1.fieldByName(QStringLiteral("d")).isNull());
}

} // namespace
