// What crosses the wire: text as the server's latin1, statements only in
// busy spans, no transaction statements, and parameters that stay values.
#include "busy.h"
#include "data_fixture.h"
#include "latin1.h"
#include "query.h"
#include "table.h"

#include <cstdio>

using nubora::data::Query;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::errorOf;

namespace latin1 = nubora::data::latin1;

namespace {

// Adds nothing to DataTest; it only gives these tests their suite name. The connection db1 and the
// helper sql are inherited.
class WireTest : public DataTest {};

TEST_F(WireTest, EveryByteMeansWhatTheServerTakesItToMean)
{
    // The server's own reading of each byte, as UTF-8.
    std::string bytes;
    // Byte 0 is left out, so 255 bytes are compared. The counter is an int because an unsigned
    // char could never reach 256 and end the loop.
    for (int b = 1; b < 256; ++b)
        bytes.push_back(char(b));
    char hex[3];
    std::string literal = "0x";
    // Reading each char as unsigned keeps 0x80 at two digits, "80". A negative char would widen to
    // "FFFFFF80", and hex, with room for two digits and the NUL, would hold only "FF".
    for (unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        literal += hex;
    }
    // The bytes travel as one hex literal, so the statement itself is plain ASCII and the _latin1
    // introducer alone decides how the server reads them.
    const QString server = QString::fromStdString(scalar("SELECT CONVERT(_latin1 " + literal + " USING utf8mb4)"));
    EXPECT_EQ(latin1::decode(bytes), server);
    std::string back;
    ASSERT_TRUE(latin1::encode(server, back));
    EXPECT_EQ(back, bytes);
    char32_t bad = 0;
    EXPECT_FALSE(latin1::encode(QStringLiteral("a\u0080b"), back, &bad)) << "U+0080 has no byte: 0x80 is the euro";
    EXPECT_EQ(bad, U'\u0080');
}

// The decoder reads long text sixteen bytes at a time, then eight, then one
// by one: a byte that latin1 maps elsewhere is found wherever it lies.
TEST_F(WireTest, AByteThatDiffersFromUnicodeIsFoundAnywhereInTheText)
{
    // Lengths up to 40 cover the three read widths together with leftovers: 31 is 16 + 8 + 7
    // single bytes. Every length is tried with the odd byte at every position, 820 placements for
    // each of the four bytes. 0x80 and 0x9F change their value when decoded, while 0xA0 and 0x7F
    // keep it and catch a decoder that maps too much.
    for (size_t length = 1; length <= 40; ++length)
        for (size_t at = 0; at < length; ++at)
            for (const auto& [byte, unicode] : {std::pair{'\x80', u'\u20AC'}, std::pair{'\x9F', u'\u0178'},
                                                std::pair{'\xA0', u'\u00A0'}, std::pair{'\x7F', u'\u007F'}}) {
                std::string bytes(length, 'a');
                bytes[at] = byte;
                QString expected(qsizetype(length), QLatin1Char('a'));
                expected[qsizetype(at)] = QChar(unicode);
                ASSERT_EQ(latin1::decode(bytes), expected) << "length " << length << ", at " << at;
            }
    // NOLINTNEXTLINE(bugprone-string-constructor): an empty value, not a null one, on purpose
    EXPECT_FALSE(latin1::decode(std::string_view("", 0)).isNull()) << "an empty value is not NULL";
    EXPECT_TRUE(latin1::decode(std::string_view()).isEmpty());
}

TEST_F(WireTest, EveryStatementIsOneBusySpanAndNoneIsATransactionStatement)
{
    sql.exec("CREATE TABLE trabajo (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20))");
    sql.exec("INSERT INTO trabajo (nombre) VALUES ('uno'), ('dos')");
    // Taken after the table is set up, so that CREATE and the first INSERT stay out of the
    // difference.
    const long before = questions();
    int spans = 0, depth = 0, worst = 0;
    // Only a busy start adds to spans, while depth rises and falls, so worst stays 1 as long as no
    // span opens inside another. The hook refers to these locals and has to be cleared before they
    // go.
    nubora::data::setBusyHook([&](bool busy) {
        depth += busy ? 1 : -1;
        spans += busy;
        worst = std::max(worst, depth);
    });
    {
        Table t1(db1, QStringLiteral("t1"));
        t1.setTableName(QStringLiteral("trabajo"));
        t1.open();
        t1.insert();
        t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("tres"));
        t1.post();
        t1.first();
        t1.edit();
        t1.fieldByName(QStringLiteral("nombre")).setAsString(QStringLiteral("uno bis"));
        t1.post();
        // Moves from the edited first row to 'dos', which is the row deleted; the list at the end
        // of the test therefore lacks it.
        t1.next();
        t1.deleteRecord();
        t1.refresh();
        Query qx(db1, QStringLiteral("qx"));
        qx.setSql(QStringLiteral("INSERT INTO trabajo (nombre) VALUES (\"nub\");"));
        qx.execSql();
    }
    // The second questions() counts its own statement too: with 8 statements in the block the
    // difference is 9, and one is taken off.
    const long statements = questions() - before - 1;
    nubora::data::setBusyHook({});
    EXPECT_EQ(spans - 1, statements) << "one span per statement (the last span is the counter's own)";
    EXPECT_EQ(depth, 0);
    EXPECT_EQ(worst, 1);
    EXPECT_EQ(statements, 8) << "open, the highest key before the INSERT, INSERT, the edit's read of its row, "
                                "UPDATE, DELETE, the refresh and the statement";

    // These counters belong to the session, so they are read over db1, the connection that did the
    // work.
    Query status(db1, QStringLiteral("q1"));
    status.setSql(QStringLiteral("SHOW SESSION STATUS WHERE Variable_name IN "
                                 "('Com_begin', 'Com_commit', 'Com_rollback', 'Com_savepoint')"));
    status.open();
    for (; !status.eof(); status.next())
        EXPECT_EQ(status.fieldByName(QStringLiteral("Value")).asString(), QStringLiteral("0"))
            << status.fieldByName(QStringLiteral("Variable_name")).asString().toStdString();
    // And what ran is already there for another session: nothing waits for a commit.
    EXPECT_EQ(scalar("SELECT GROUP_CONCAT(nombre ORDER BY id) FROM trabajo"), "uno bis,tres,nub");
}

TEST_F(WireTest, ParametersAreOnlyEverMatchedAsText)
{
    sql.exec("CREATE TABLE buscar (id INT AUTO_INCREMENT PRIMARY KEY, descripcion VARCHAR(60))");
    // Two levels of escaping: four backslashes here are two in the SQL text and one in the stored
    // value; the doubled quote is stored as one.
    sql.exec("INSERT INTO buscar (descripcion) VALUES ('Leche 2% grasa'), ('Leche 25 grasa'), "
             "('Galletas D''Gala'), ('Ruta C:\\\\datos'), ('lata_chica'), ('latas grandes'), ('Piña')");
    Query q3(db1, QStringLiteral("q3"));
    // The wildcards are joined to the value and the statement keeps its lone '?', so an empty text
    // searches for "%%" and finds all seven rows.
    auto search = [&](const QString& text) {
        q3.setSql(QStringLiteral("select * from buscar where descripcion like ?"),
                  {QStringLiteral("%") + text + QStringLiteral("%")});
        q3.open();
        QStringList found;
        for (; !q3.eof(); q3.next())
            found << q3.fieldByName(QStringLiteral("descripcion")).asString();
        return found;
    };
    struct Case {
        const char* text;
        QStringList found;
    };
    const Case cases[] = {
        {"leche", {"Leche 2% grasa", "Leche 25 grasa"}}, // the column's collation ignores case
        {"2%", {"Leche 2% grasa", "Leche 25 grasa"}},    // "%" keeps its LIKE meaning
        {"lata_", {"lata_chica", "latas grandes"}},      // and so does "_"
        {"D'Gala", {"Galletas D'Gala"}},
        {"' OR '1'='1", {}},
        {"C:\\\\datos", {"Ruta C:\\datos"}}, // a backslash is LIKE's escape, typed twice it is one
        {"piña", {"Piña"}},
        {"",
         {"Leche 2% grasa", "Leche 25 grasa", "Galletas D'Gala", "Ruta C:\\datos", "lata_chica", "latas grandes",
          "Piña"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(search(QString::fromUtf8(c.text)), c.found) << c.text;

    // The é has a Latin-1 byte and passes; the cup is the first character without one, and the
    // error names it together with the query.
    EXPECT_EQ(
        errorOf([&] { search(QStringLiteral("té ☕")); }),
        "q3: El texto lleva el carácter '☕' (U+2615), que la base de datos no puede recibir (solo texto Latin-1)");
    // A '?' inside quotes is text, not a parameter; a missing value is named.
    q3.setSql(QStringLiteral("select '?' as signo, ? as valor"), {QStringLiteral("x")});
    q3.open();
    EXPECT_EQ(q3.fieldByName(QStringLiteral("signo")).asString(), QStringLiteral("?"));
    EXPECT_EQ(q3.fieldByName(QStringLiteral("valor")).asString(), QStringLiteral("x"));
    // Too few values are accepted here; the error comes when open() needs the second.
    q3.setSql(QStringLiteral("select ? , ?"), {QStringLiteral("x")});
    EXPECT_EQ(errorOf([&] { q3.open(); }), "q3: No value for parameter 2");
}

} // namespace
