// How posts and deletes of a table dataset reach the server: the
// statements' columns and values, how rows are found, and what a refusal
// leaves behind.
#include "data_fixture.h"
#include "datasource.h"
#include "query.h"
#include "table.h"

using nubora::data::Dataset;
using nubora::data::DataSource;
using nubora::data::Field;
using nubora::data::FieldKind;
using nubora::data::Query;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::Emissions;
using nubora::test::errorOf;
using nubora::test::Row;

namespace {

// Each test creates its own server table, then calls table() to get a dataset on it; set() and the
// checks work on that dataset.
class PostTest : public DataTest {
protected:
    // The dataset is handed over closed, so a test can declare fields before opening it. Calling
    // this again destroys the previous dataset, and references to it or to its fields are then
    // invalid.
    Table& table(const char* name)
    {
        // The name given here is the prefix of the errors the tests expect, as in "t1: Column
        // 'grupo' cannot be null".
        t1 = std::make_unique<Table>(db1, QStringLiteral("t1"));
        t1->setTableName(QString::fromUtf8(name));
        return *t1;
    }
    // Assigns as if typed: the text goes through the field's own checks and conversion. It throws
    // unless the dataset is in edit or insert mode, and it needs table() to have been called.
    void set(const char* field, const QString& value) { t1->fieldByName(QString::fromUtf8(field)).setAsString(value); }
    std::vector<Row> rows(const std::string& statement) { return sql.rows(statement); }

    // Empty until table() is called.
    std::unique_ptr<Table> t1;
};

TEST_F(PostTest, InsertNamesEveryColumnAndReadsTheNewKeyBack)
{
    sql.exec("CREATE TABLE alta (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20), "
             "ciudad VARCHAR(20) DEFAULT 'Monterrey', notas TEXT)");
    // The row with id 40 moves the counter on, so the next key is 41. A key guessed from the
    // number of rows would be 2 and would fail the check below.
    sql.exec("INSERT INTO alta (id, nombre) VALUES (40, 'antes')");
    Table& t = table("alta");
    t.open();
    t.insert();
    set("nombre", QStringLiteral("Beto"));
    t.post();
    // The column left unassigned was sent as NULL, so its default did not apply.
    EXPECT_EQ(rows("SELECT id, nombre, ciudad, notas FROM alta WHERE id > 40"),
              std::vector<Row>({Row({"41", "Beto", std::nullopt, std::nullopt})}));
    // Read from the dataset without a refresh: the post itself has put the generated key in the
    // field.
    EXPECT_EQ(t.fieldByName(QStringLiteral("id")).asInteger(), 41);
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.state(), Dataset::State::Browse);
}

TEST_F(PostTest, ValuesTravelAsNullNumbersEscapedStringsDatesAndTimes)
{
    sql.exec("CREATE TABLE valores (id INT AUTO_INCREMENT PRIMARY KEY, texto VARCHAR(60), precio DECIMAL(14,2), "
             "cantidad DOUBLE, n INT, dia DATE, hora TIME, vacio VARCHAR(5))");
    Table& t = table("valores");
    t.open();
    t.insert();
    // Holds both kinds of quote, a backslash, the wildcards of LIKE, a line break and the end of a
    // statement. It has to come back character for character from the server and from the field.
    const QString tricky = QStringLiteral("D'Gala \"20\" \\ 100% _x_ ñandú\r\n'; DROP TABLE valores; --");
    set("texto", tricky);
    set("precio", QStringLiteral("1234.5"));
    set("cantidad", QStringLiteral("-0.125"));
    set("n", QStringLiteral(" 42 "));
    t1->fieldByName(QStringLiteral("dia")).setAsDate(QDate(2026, 2, 28));
    t1->fieldByName(QStringLiteral("hora")).setAsTime(QTime(7, 5, 9));
    set("vacio", QString());
    t.post();
    // The numbers come back in the form of their columns: 1234.5 gains a decimal in DECIMAL(14,2),
    // and the spaces around 42 are gone. The empty string in vacio is stored as an empty text and
    // not as NULL.
    EXPECT_EQ(rows("SELECT texto, precio, cantidad, n, dia, hora, vacio FROM valores"),
              std::vector<Row>({Row({tricky.toStdString(), "1234.50", "-0.125", "42", "2026-02-28", "07:05:09", ""})}));
    EXPECT_EQ(t.fieldByName(QStringLiteral("texto")).asString(), tricky);

    // A number in the workstation's own form is a number; anything else is refused.
    t.edit();
    set("precio", QStringLiteral("+12"));
    // The +12 assigned just before was accepted, so 12.00 is the value this refusal has to leave
    // in place.
    EXPECT_EQ(errorOf([&] { set("precio", QStringLiteral("12,50 pesos")); }),
              "'12,50 pesos' is not a valid floating point value for field 'precio'");
    // A DECIMAL column's value reads as the column keeps it.
    EXPECT_EQ(t1->fieldByName(QStringLiteral("precio")).asString(), QStringLiteral("12.00"))
        << "a refused text changes nothing";
    EXPECT_EQ(errorOf([&] { set("n", QStringLiteral("4.5")); }), "'4.5' is not a valid integer value for field 'n'");
    set("cantidad", QString()); // an empty number is NULL
    // One post carries both changes of this edit; neither refused text has ended it.
    t.post();
    EXPECT_EQ(rows("SELECT precio, cantidad FROM valores"), std::vector<Row>({Row({"12.00", std::nullopt})}));
}

TEST_F(PostTest, UpdateSendsOnlyTheChangedColumns)
{
    sql.exec("CREATE TABLE cambio (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20), precio DECIMAL(8,2))");
    sql.exec("INSERT INTO cambio (nombre, precio) VALUES ('Café', 10)");
    Table& t = table("cambio");
    t.open();
    // The dataset still holds the 10.00 read at open. Finding 99.00 after the post shows that this
    // old price was not written back.
    sql.exec("UPDATE cambio SET precio = 99"); // another workstation, after we read the row
    t.edit();
    set("nombre", QStringLiteral("Café de olla"));
    t.post();
    EXPECT_EQ(rows("SELECT nombre, precio FROM cambio"), std::vector<Row>({Row({"Café de olla", "99.00"})}));

    // Nothing changed, nothing sent: neither an untouched edit nor one that
    // assigns the value last read. Each edit reads its row once.
    const long before = questions();
    t.edit();
    t.post();
    t.edit();
    set("nombre", QStringLiteral("Café de olla"));
    t.post();
    // Two of the three are the reads made by the two edits, and the third is the statement
    // questions() itself sends. Neither post adds one.
    EXPECT_EQ(questions(), before + 3);
}

// Another workstation changed the row after it was read: the edit shows the
// stored values, judges its changes against them, and the rows that follow
// the row's values follow them.
TEST_F(PostTest, AnEditStartsFromTheStoredRow)
{
    sql.exec("CREATE TABLE surtido (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20), precio DECIMAL(8,2), "
             "empresa VARCHAR(10))");
    sql.exec("CREATE TABLE duenos (empresa VARCHAR(10), razon VARCHAR(20))");
    sql.exec("INSERT INTO surtido (nombre, precio, empresa) VALUES ('Café', 10, 'E1'), ('Té', 5, 'E1')");
    sql.exec("INSERT INTO duenos VALUES ('E1', 'Abarrotes'), ('E2', 'Lácteos')");
    Table& t = table("surtido");
    DataSource source(&t);
    // Two details of the same master with different links: owner follows empresa, which is changed
    // on the server below, and same follows nombre, which is not.
    Query owner(db1, QStringLiteral("q1")), same(db1, QStringLiteral("q2"));
    owner.setSql(QStringLiteral("select * from duenos"));
    owner.setMaster(&source, QStringLiteral("empresa=empresa"));
    same.setSql(QStringLiteral("select * from surtido"));
    same.setMaster(&source, QStringLiteral("nombre=nombre"));
    t.open();
    owner.open();
    same.open();
    const auto razon = [&] { return owner.fieldByName(QStringLiteral("razon")).asString(); };
    ASSERT_EQ(razon(), QStringLiteral("Abarrotes"));

    sql.exec("UPDATE surtido SET precio = 12, empresa = 'E2' WHERE id = 1");
    // Created after the three datasets are open, so the signals of opening are not counted.
    Emissions states(&t, &Dataset::stateChanged), ownerFollowed(&owner, &Dataset::rowsReset),
        sameFollowed(&same, &Dataset::rowsReset);
    // This reads row 1 again and finds E2 where the dataset held E1. The new link value is what
    // makes owner move to the other company before anything is typed.
    t.edit();
    EXPECT_EQ(t.state(), Dataset::State::Edit);
    EXPECT_EQ(t.fieldByName(QStringLiteral("precio")).asString(), QStringLiteral("12.00"));
    // Reads by row number, the way a grid does, to show that the new value is in the row itself
    // and not just in the field.
    EXPECT_EQ(t.textAt(0, t.fieldByName(QStringLiteral("empresa"))), QStringLiteral("E2"));
    EXPECT_EQ(states.count(), 1);
    EXPECT_EQ(razon(), QStringLiteral("Lácteos"));
    EXPECT_EQ(ownerFollowed.count(), 1);
    EXPECT_EQ(sameFollowed.count(), 0) << "its link value did not change";

    // The owner the first read held is a change against the stored one.
    set("empresa", QStringLiteral("E1"));
    // The dataset first read E1 and the edit found E2. Compared with the first read, typing E1
    // would look like no change and E2 would stay on the server.
    t.post();
    EXPECT_EQ(rows("SELECT nombre, precio, empresa FROM surtido WHERE id = 1"),
              std::vector<Row>({Row({"Café", "12.00", "E1"})}));

    // Unchanged on the server: the edit is as before, one read and no more.
    const long before = questions();
    t.edit();
    t.cancel();
    // One statement is the read made by edit and one is the count itself; cancel sends nothing.
    EXPECT_EQ(questions(), before + 2);
    EXPECT_EQ(t.fieldByName(QStringLiteral("empresa")).asString(), QStringLiteral("E1"));
}

TEST_F(PostTest, AFailedReadOfTheRowRaisesTheServerTextAndTheTableStaysBrowsing)
{
    sql.exec("CREATE TABLE movida (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20))");
    sql.exec("INSERT INTO movida (nombre) VALUES ('uno')");
    Table& t = table("movida");
    t.open();
    // With the table out of reach, the read that edit makes is the first statement to fail.
    sql.exec("RENAME TABLE movida TO movida_oculta");
    EXPECT_EQ(errorOf([&] { t.edit(); }),
              "t1: Table '" + nubora::test::TestDatabase::instance().name() + ".movida' doesn't exist");
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    // The failed edit must not leave the dataset half in edit mode, so an assignment is still
    // refused.
    EXPECT_EQ(errorOf([&] { set("nombre", QStringLiteral("dos")); }), "t1: Dataset not in edit or insert mode");
    sql.exec("RENAME TABLE movida_oculta TO movida");
    // The same dataset works again once the table is back, without being closed and opened.
    t.edit();
    set("nombre", QStringLiteral("dos"));
    t.post();
    EXPECT_EQ(scalar("SELECT nombre FROM movida"), "dos");
}

TEST_F(PostTest, AnUpdateThatFindsNoRowFailsAndKeepsTheRowPending)
{
    sql.exec("CREATE TABLE perdida (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20))");
    sql.exec("INSERT INTO perdida (nombre) VALUES ('uno')");
    Table& t = table("perdida");
    t.open();
    sql.exec("DELETE FROM perdida"); // deleted meanwhile by another workstation
    // Finding no row is not an error at this point, unlike a read that fails: the edit opens with
    // the values the dataset already had.
    t.edit();
    EXPECT_EQ(t.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("uno")) << "the values last read";
    set("nombre", QStringLiteral("dos"));
    // The server accepts an update that matches no row, so the failure is seen from the row count
    // and not from a server error. The message therefore carries no server text.
    EXPECT_EQ(errorOf([&] { t.post(); }), "Error while posting updates");
    EXPECT_EQ(t.state(), Dataset::State::Edit);
    // What was typed survives the failure, and the user can still see it or cancel.
    EXPECT_EQ(t.fieldByName(QStringLiteral("nombre")).asString(), QStringLiteral("dos"));
}

TEST_F(PostTest, ARefusedStatementStoresNothingAndKeepsTheRowPending)
{
    sql.exec("CREATE TABLE estricta (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20) NOT NULL, "
             "grupo VARCHAR(10) NOT NULL)");
    Table& t = table("estricta");
    t.open();
    t.insert();
    set("nombre", QStringLiteral("Lupe"));
    // Only nombre was assigned. The unassigned grupo travels as NULL, and the server refuses it by
    // name.
    EXPECT_EQ(errorOf([&] { t.post(); }), "t1: Column 'grupo' cannot be null");
    EXPECT_EQ(t.state(), Dataset::State::Insert);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM estricta"), "0");
    // The row being inserted is not counted until it has been posted.
    EXPECT_EQ(t.recordCount(), 0);
    set("grupo", QStringLiteral("Vendedor"));
    // Posts the same pending row again with grupo filled in; nombre did not have to be typed a
    // second time.
    t.post();
    EXPECT_EQ(rows("SELECT nombre, grupo FROM estricta"), std::vector<Row>({Row({"Lupe", "Vendedor"})}));
}

TEST_F(PostTest, RequiredFieldsAreCheckedInFieldOrderBeforeAnythingIsSent)
{
    sql.exec("CREATE TABLE prods (id INT AUTO_INCREMENT PRIMARY KEY, cve_prod VARCHAR(20) NOT NULL, "
             "descripcion VARCHAR(60) NOT NULL, precio DECIMAL(14,2) NOT NULL, cve_prov VARCHAR(10))");
    Table& t = table("prods");
    // Fields are declared before open. The last argument marks a field as required, so the dataset
    // checks it itself instead of leaving the refusal to the server.
    t.declareField(QStringLiteral("id"), FieldKind::Integer);
    t.declareField(QStringLiteral("cve_prod"), FieldKind::String, 20, true);
    t.declareField(QStringLiteral("descripcion"), FieldKind::String, 60, true);
    t.declareField(QStringLiteral("precio"), FieldKind::Float, 0, true);
    t.declareField(QStringLiteral("cve_prov"), FieldKind::String, 10);
    DataSource source(&t);
    std::vector<QString> focus;
    // The source passes on which field needs attention, so a window can put the cursor there. The
    // names are collected in the order they arrive.
    QObject::connect(&source, &DataSource::focusRequested, [&](const Field* f) { focus.push_back(f->name()); });
    t.open();
    t.insert();
    set("cve_prod", QStringLiteral("CAF-0001"));
    set("descripcion", QString()); // typed, then erased: still empty
    const long before = questions();
    // Both descripcion and precio are empty here. Only the first in declaration order is reported;
    // precio comes up once descripcion has been filled in.
    EXPECT_EQ(errorOf([&] { t.post(); }), "Field 'descripcion' must have a value");
    EXPECT_EQ(focus, std::vector<QString>({"descripcion"}));
    set("descripcion", QStringLiteral("Café molido"));
    EXPECT_EQ(errorOf([&] { t.post(); }), "Field 'precio' must have a value");
    // The one statement is the count itself, so the two refused posts sent none.
    EXPECT_EQ(questions(), before + 1) << "a refused row sends nothing";
    EXPECT_EQ(t.state(), Dataset::State::Insert);
    set("precio", QStringLiteral("85"));
    // cve_prov is still empty, but it was not declared as required and does not stop the post.
    t.post();
    EXPECT_EQ(scalar("SELECT descripcion FROM prods"), "Café molido");
}

TEST_F(PostTest, TextIsCutToTheFieldWidthAndRefusedWhenLatin1CannotHoldIt)
{
    sql.exec("CREATE TABLE ancho (id INT AUTO_INCREMENT PRIMARY KEY, usuario VARCHAR(8), nota TEXT)");
    Table& t = table("ancho");
    t.open();
    t.insert();
    set("usuario", QStringLiteral("maría_fernanda"));
    // The width counts characters and not bytes: the eight kept include the accented í, which
    // takes two bytes in UTF-8.
    EXPECT_EQ(t.fieldByName(QStringLiteral("usuario")).asString(), QStringLiteral("maría_fe"));
    set("nota", QStringLiteral("precio en €, ¿sí?")); // the euro sign is one of latin1's bytes
    // Refused when assigned, not when posted, and the field keeps the earlier maría_fe, which is
    // what the post below stores.
    EXPECT_EQ(errorOf([&] { set("usuario", QStringLiteral("ana☕")); }),
              "El campo 'usuario' no admite el carácter '☕' (U+2615): la base de datos solo guarda texto Latin-1");
    // This character takes two units in a QString, and the message has to name it whole, as
    // U+1F600, instead of one half.
    EXPECT_EQ(errorOf([&] { set("nota", QStringLiteral("hola 😀")); }),
              "El campo 'nota' no admite el carácter '😀' (U+1F600): la base de datos solo guarda texto Latin-1");
    t.post();
    // The hexadecimal form has 34 digits for 17 characters, so the server stored one byte for
    // each, the euro sign and the accented letter included.
    EXPECT_EQ(rows("SELECT usuario, nota, HEX(nota) FROM ancho"),
              std::vector<Row>({Row({"maría_fe", "precio en €, ¿sí?", "70726563696F20656E20802C20BF73ED3F"})}));
}

// Text and numbers as a hostile user types them: each is stored exactly
// as the field reads it before the post, or refused with a message that
// names the field, before anything is sent and with the field unchanged.
TEST_F(PostTest, HostileValuesAreStoredAsTheFieldReadsThemOrRefusedByName)
{
    sql.exec("CREATE TABLE hostil (id INT AUTO_INCREMENT PRIMARY KEY, texto VARCHAR(40), nota TEXT, "
             "precio DECIMAL(14,2), cantidad DECIMAL(14,3), tasa DECIMAL(5,2) UNSIGNED)");
    // For a refused case reads stays empty and is not looked at, because the loop goes on to the
    // next case before comparing it.
    struct Case {
        const char* name;
        const char* field;
        QString typed;
        QString reads;       // what the field reads, and the server then holds
        std::string refusal; // empty: accepted
    };
    const QString nul = QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b");
    // Halves round away from zero on the typed decimal digits: 1.005 gives 1.01, although the
    // nearest double lies just below it and would give 1.00. The limit applies after rounding:
    // 999999999999.995 would become 1000000000000.00, with 13 whole digits where DECIMAL(14,2) has
    // room for 12. The long memo fits a TEXT column because each ñ takes one byte in latin1.
    const Case cases[] = {
        {"SQL metacharacters", "texto", QStringLiteral("O'Brien\\'; DROP TABLE hostil; -- \"`%_"),
         QStringLiteral("O'Brien\\'; DROP TABLE hostil; -- \"`%_"), ""},
        {"control characters", "texto",
         QStringLiteral("a\tb\rc\nd\x1b"
                        "e\x7f"
                        "f\x01"),
         QStringLiteral("a\tb\rc\nd\x1b"
                        "e\x7f"
                        "f\x01"),
         ""},
        {"accents and the euro sign", "texto", QStringLiteral("Ñandú ¿qué? €"), QStringLiteral("Ñandú ¿qué? €"), ""},
        {"a text past the width is cut", "texto", QString(1000, u'x'), QString(40, u'x'), ""},
        {"a long memo", "nota", QString(60000, u'ñ'), QString(60000, u'ñ'), ""},
        {"a NUL in a text", "texto", nul, {}, "El campo 'texto' no admite el carácter nulo (U+0000)"},
        {"a NUL in a memo", "nota", nul, {}, "El campo 'nota' no admite el carácter nulo (U+0000)"},
        {"a NUL in a number",
         "precio",
         QStringLiteral("1") + QChar(u'\0'),
         {},
         "El campo 'precio' no admite el carácter nulo (U+0000)"},
        {"a character latin1 lacks",
         "texto",
         QStringLiteral("Москва"),
         {},
         "El campo 'texto' no admite el carácter 'М' (U+041C): la base de datos solo guarda texto Latin-1"},
        {"more decimals, rounded up", "precio", QStringLiteral("1.005"), QStringLiteral("1.01"), ""},
        {"more decimals, rounded down", "precio", QStringLiteral("99.554"), QStringLiteral("99.55"), ""},
        {"more decimals, negative", "precio", QStringLiteral("-2.675"), QStringLiteral("-2.68"), ""},
        {"a negative that rounds to zero", "precio", QStringLiteral("-0.004"), QStringLiteral("0.00"), ""},
        {"three decimals kept", "cantidad", QStringLiteral("2.0005"), QStringLiteral("2.001"), ""},
        {"an exponent", "precio", QStringLiteral("1e3"), QStringLiteral("1000.00"), ""},
        {"the largest that fits", "precio", QStringLiteral("999999999999.994"), QStringLiteral("999999999999.99"), ""},
        {"one that rounds past the column",
         "precio",
         QStringLiteral("999999999999.995"),
         {},
         "'999999999999.995' no cabe en el campo 'precio', que guarda números de hasta 12 cifras enteras y 2 "
         "decimales"},
        {"a very long number",
         "precio",
         QString(40, u'9'),
         {},
         "'9999999999999999999999999999999999999999' no cabe en el campo 'precio', que guarda números de hasta 12 "
         "cifras enteras y 2 decimales"},
        {"a negative for an unsigned column",
         "tasa",
         QStringLiteral("-1"),
         {},
         "'-1' no cabe en el campo 'tasa', que no guarda números negativos"},
        {"no number at all",
         "precio",
         QStringLiteral("1,2,3"),
         {},
         "'1,2,3' is not a valid floating point value for field 'precio'"},
    };
    Table& t = table("hostil");
    t.open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts on a new row, so no value left by an earlier case can be mistaken for
        // its own.
        t.insert();
        const std::string before = t.fieldByName(QString::fromUtf8(c.field)).asString().toStdString();
        EXPECT_EQ(errorOf([&] { set(c.field, c.typed); }), c.refusal.empty() ? "(no error)" : c.refusal);
        if (!c.refusal.empty()) {
            EXPECT_EQ(t.fieldByName(QString::fromUtf8(c.field)).asString().toStdString(), before);
            // Drops the new row, so a refused case adds nothing to the final count.
            t.cancel();
            continue;
        }
        // Uses EXPECT_TRUE and a shortened text because EXPECT_EQ would print both values in full,
        // 60000 characters each for the memo.
        EXPECT_TRUE(t.fieldByName(QString::fromUtf8(c.field)).asString() == c.reads)
            << t.fieldByName(QString::fromUtf8(c.field)).asString().left(60).toStdString();
        t.post();
        // Keys grow with each insert, so the highest id is the row just posted.
        const auto stored = rows("SELECT " + std::string(c.field) + " FROM hostil ORDER BY id DESC LIMIT 1");
        // A fatal check, because the next line reads the first row and would go out of bounds if
        // there were none.
        ASSERT_EQ(stored.size(), 1u);
        const QString held = QString::fromStdString(stored[0][0].value_or("NULL"));
        EXPECT_TRUE(held == c.reads) << held.left(60).toStdString() << " (" << held.size() << " characters)";
    }
    // Twelve of the twenty cases are accepted, one row each. The count also shows that the table
    // outlived the text that contains DROP TABLE.
    EXPECT_EQ(sql.scalar("SELECT COUNT(*) FROM hostil"), "12");
}

TEST_F(PostTest, DeleteRemovesTheRowByItsKey)
{
    sql.exec("CREATE TABLE baja (id INT AUTO_INCREMENT PRIMARY KEY, usuario VARCHAR(20))");
    // The first two rows differ only in their key. Deleting by usuario would remove both, while by
    // key only id 1 goes.
    sql.exec("INSERT INTO baja (usuario) VALUES ('ana'), ('ana'), ('luis')");
    Table& t = table("baja");
    t.open();
    t.deleteRecord();
    EXPECT_EQ(rows("SELECT id, usuario FROM baja"), std::vector<Row>({Row({"2", "ana"}), Row({"3", "luis"})}));
    EXPECT_EQ(t.recordCount(), 2);
    // After a delete the row that followed becomes the current one.
    EXPECT_EQ(t.fieldByName(QStringLiteral("id")).asString(), QStringLiteral("2"));
    t.last();
    t.deleteRecord();
    EXPECT_EQ(t.fieldByName(QStringLiteral("id")).asString(), QStringLiteral("2"))
        << "the last row went: the one before";
    // Removes id 2, the only row left, so the next delete finds the dataset empty and is refused.
    t.deleteRecord();
    EXPECT_EQ(errorOf([&] { t.deleteRecord(); }), "t1: Cannot perform this operation on an empty dataset");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM baja"), "0");
    t.insert(); // deleting a row not yet posted drops it
    // The new row exists only in the dataset, so dropping it ends the insert and leaves the
    // dataset browsing with no rows.
    t.deleteRecord();
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    EXPECT_TRUE(t.eof());
}

TEST_F(PostTest, WithoutAPrimaryKeyTheFirstUniqueIndexFindsTheRow)
{
    // Two unique indexes are offered. The first spans two columns, one of them nullable, and the
    // second holds the very column that the test changes.
    sql.exec("CREATE TABLE unico (codigo VARCHAR(10) NOT NULL, sucursal INT, nombre VARCHAR(20), "
             "UNIQUE KEY por_codigo (codigo, sucursal), UNIQUE KEY por_nombre (nombre))");
    sql.exec("INSERT INTO unico VALUES ('A1', 1, 'uno'), ('A1', 2, 'dos')");
    Table& t = table("unico");
    t.open();
    // A unique index with a nullable column is no primary key to the server.
    ASSERT_FALSE(t.fieldByName(QStringLiteral("codigo")).isPrimaryKey());
    // Both rows share the codigo A1, so sucursal is what tells them apart.
    ASSERT_TRUE(t.locate(QStringLiteral("sucursal"), QStringLiteral("2")));
    // Another workstation renames the row; found by (codigo, sucursal), our change still applies.
    sql.exec("UPDATE unico SET nombre = 'otro' WHERE sucursal = 2");
    // The row is looked up by (codigo, sucursal), which has not changed. Looked up by the old
    // name, dos, it would not be found and the post would fail.
    t.edit();
    set("nombre", QStringLiteral("nuevo"));
    t.post();
    // The other A1 row keeps its name, so both columns of the index took part in the search.
    EXPECT_EQ(rows("SELECT codigo, sucursal, nombre FROM unico ORDER BY sucursal"),
              std::vector<Row>({Row({"A1", "1", "uno"}), Row({"A1", "2", "nuevo"})}));
}

TEST_F(PostTest, WithoutAnyKeyEveryColumnButLongTextFindsTheRow)
{
    sql.exec("CREATE TABLE suelta (id VARCHAR(10), usuario VARCHAR(30), comentario TEXT, rb VARCHAR(3))");
    // The first and third rows differ only in comentario, and the second differs from the first in
    // the case of usuario as well.
    sql.exec("INSERT INTO suelta VALUES ('3', 'ana', 'primera', NULL), ('3', 'Ana', 'otra', NULL), "
             "('3', 'ana', 'segunda', NULL), (NULL, NULL, NULL, 'nub')");
    Table& t = table("suelta");
    t.open();
    // The first row: 'ana' with NULL rb. The long text takes no part, so the
    // identical third row goes too; 'Ana' differs in case and stays.
    t.deleteRecord();
    EXPECT_EQ(rows("SELECT usuario, comentario, rb FROM suelta"),
              std::vector<Row>({Row({"Ana", "otra", std::nullopt}), Row({std::nullopt, std::nullopt, "nub"})}));
    // The stop marker is found through IS NULL.
    t.last();
    // The current row has NULL in every column except rb. In SQL a comparison with = NULL is never
    // true, so such a column needs IS NULL to match.
    t.edit();
    set("rb", QStringLiteral("xxx"));
    t.post();
    EXPECT_EQ(scalar("SELECT rb FROM suelta WHERE usuario IS NULL"), "xxx");
    // Changed meanwhile: no longer found.
    sql.exec("UPDATE suelta SET usuario = 'luis' WHERE usuario IS NULL");
    // The edit opens although the row can no longer be found, and keeps the values last read,
    // usuario still NULL among them.
    t.edit();
    set("rb", QStringLiteral("nub"));
    // The update searches with that NULL, the server now holds luis, and matching no row is
    // reported as a failure.
    EXPECT_EQ(errorOf([&] { t.post(); }), "Error while posting updates");
}

} // namespace
