// The schema loaded into a fresh database: its columns, keys and NULL rules,
// every kind of row nubora inserts, and Spanish text over the C API.
#include "testdb.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <sstream>

using nubora::test::Row;
using nubora::test::SqlConnection;
using nubora::test::TestDatabase;

namespace {

// One column as the schema must have it. The column test turns each entry into a line of text and
// compares it with the server's, so `kind` must be spelled exactly as kindOf() spells it:
// "string(30)" matches, "varchar(30)" does not.
struct ExpectedColumn {
    const char* table;
    const char* column;
    const char* kind; // string(n), integer, float, date, time, memo
    bool nullable;
};

// Every column nubora reads or writes, in table order. Kinds are what the data
// layer sees: any CHAR/VARCHAR is string(width), TINYINT..INT is integer (a BIGINT
// would not do), DECIMAL/FLOAT/DOUBLE is float, TEXT is memo.
const ExpectedColumn kColumns[] = {
    {"users", "id", "integer", false},
    {"users", "usuario", "string(30)", false},
    {"users", "password", "string(128)", false},
    {"users", "nombre", "string(80)", true},
    {"users", "telefonos", "string(40)", true},
    {"users", "email", "string(80)", true},
    {"users", "grupo", "string(20)", true},

    {"log", "id", "integer", false},
    {"log", "usuario", "string(30)", false},
    {"log", "fe_login", "date", false},
    {"log", "time_in", "time", false},
    {"log", "fe_exit", "date", false},
    {"log", "time_out", "time", false},
    {"log", "nhost", "string(255)", false},
    {"log", "ip", "string(15)", false},
    {"log", "estado", "string(2)", false},

    {"reboot", "folio", "integer", false},
    {"reboot", "id", "string(10)", true},
    {"reboot", "usuario", "string(30)", true},
    {"reboot", "comentario", "memo", true},
    {"reboot", "rb", "string(3)", true},

    {"empresas", "id", "integer", false},
    {"empresas", "cve_empresa", "string(10)", true},
    {"empresas", "nombre", "string(80)", true},
    {"empresas", "pais", "string(40)", true},
    {"empresas", "direccion", "string(80)", true},
    {"empresas", "rfc", "string(40)", true},

    {"paises", "id", "integer", false},
    {"paises", "nombre", "string(40)", false},

    {"clientes", "id", "integer", false},
    {"clientes", "cve_empresa", "string(10)", true},
    {"clientes", "nombre", "string(80)", true},
    {"clientes", "pais", "string(40)", true},
    {"clientes", "direccion", "string(80)", true},
    {"clientes", "cp", "string(10)", true},
    {"clientes", "edo", "string(40)", true},
    {"clientes", "cve_cliente", "string(10)", true},
    {"clientes", "rfc", "string(40)", true},

    {"proveedores", "id", "integer", false},
    {"proveedores", "cve_prov", "string(10)", true},
    {"proveedores", "nombre", "string(80)", true},
    {"proveedores", "direccion", "string(80)", true},
    {"proveedores", "rfc", "string(40)", true},
    {"proveedores", "detalle", "string(255)", true},

    {"bancos", "id", "integer", false},
    {"bancos", "nombre", "string(80)", true},
    {"bancos", "cuenta", "string(60)", true},
    {"bancos", "cve_banco", "string(10)", true},
    {"bancos", "saldo_inicial", "float", true},
    {"bancos", "saldo_final", "float", true},

    {"productos", "id", "integer", false},
    {"productos", "cve_prod", "string(20)", false},
    {"productos", "descripcion", "string(60)", false},
    {"productos", "precio", "float", false},
    {"productos", "cantidad", "float", false},
    {"productos", "cve_empresa", "string(10)", false},
    {"productos", "cve_prov", "string(10)", true},

    {"esquema", "version", "integer", false},
};

// Turns the server's DATA_TYPE into the kind names of kColumns. `width` counts only for CHAR and
// VARCHAR, so "varchar" with "30" gives "string(30)"; the other types may pass an empty one.
std::string kindOf(const std::string& dataType, const std::string& width)
{
    static const std::set<std::string> integers = {"tinyint", "smallint", "mediumint", "int"};
    static const std::set<std::string> floats = {"decimal", "float", "double"};
    if (dataType == "char" || dataType == "varchar")
        return "string(" + width + ")";
    if (integers.count(dataType))
        return "integer";
    if (floats.count(dataType))
        return "float";
    if (dataType == "date" || dataType == "time")
        return dataType;
    if (dataType == "text" || dataType == "mediumtext" || dataType == "longtext")
        return "memo";
    // A type outside the lists becomes text that no entry of kColumns holds, for example
    // "unsupported bigint". The comparison then fails and shows the type beside its column, and
    // the other columns are still listed.
    return "unsupported " + dataType;
}

// Both the expected and the actual text are made here, so they can differ only in what the schema
// says. For users.email it gives "users.email string(80) NULL".
std::string line(const std::string& table, const std::string& column, const std::string& kind, bool nullable)
{
    return table + "." + column + " " + kind + (nullable ? " NULL" : " NOT NULL");
}

// GoogleTest builds a new fixture for each test, so each one has a session of its own, while the
// database is the one shared instance. Tests that read back a row they inserted therefore find it
// by the id the server gave it, not by its position. `db` must stay declared before `sql`, which
// is initialised from it.
class Schema : public ::testing::Test {
protected:
    TestDatabase& db = TestDatabase::instance();
    SqlConnection sql = db.connect();

    // The name comes back quoted, ready to stand right after "TABLE_SCHEMA = " in a statement.
    std::string dbName() { return sql.quote(db.name()); }

    // The width is in characters, not bytes. The column must exist and be of a character type: for
    // numbers and dates the server has NULL here, and there would be nothing to convert.
    int widthOf(const std::string& table, const std::string& column)
    {
        return std::stoi(*sql.scalar(
            "SELECT CHARACTER_MAXIMUM_LENGTH FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " + dbName() +
            " AND TABLE_NAME = '" + table + "' AND COLUMN_NAME = '" + column + "'"));
    }
};

// Both sides are written out as one text, a line for each column, and compared whole. A column
// that is missing, added, moved within its table or of another kind thus shows up as a differing
// line.
TEST_F(Schema, ColumnsHaveTheirKindsWidthsAndNullRules)
{
    std::ostringstream expected;
    std::map<std::string, int> tableOrder;
    for (const auto& c : kColumns) {
        // A table keeps the number of its first entry, since try_emplace leaves an existing key
        // alone: users is 0, log 1, reboot 2. The size is taken before the insertion, so the
        // numbers start at 0 without gaps.
        tableOrder.try_emplace(c.table, static_cast<int>(tableOrder.size()));
    }
    // The expected text is listed in the table order above; read the server's
    // columns and sort them the same way, keeping each table's column order.
    std::vector<std::pair<std::pair<int, int>, std::string>> actualLines;
    // The query has no ORDER BY, so the rows may come in any order; the sort below settles it.
    for (const Row& r :
         sql.rows("SELECT TABLE_NAME, COLUMN_NAME, DATA_TYPE, CHARACTER_MAXIMUM_LENGTH, IS_NULLABLE, "
                  "ORDINAL_POSITION, CHARACTER_SET_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = " +
                  dbName())) {
        const std::string table = *r[0];
        const auto order = tableOrder.find(table);
        // The server reports no character length for numbers, dates and times, hence the empty
        // default.
        std::string kind = kindOf(*r[2], r[3].value_or(""));
        // The character set is NULL for columns that hold no text. Any set but latin1 is added to
        // the kind, as in "string(80) in utf8mb4", which matches no expected line.
        if (r[6] && *r[6] != "latin1")
            kind += " in " + *r[6];
        // The sort key is the table's number, then the column's position as a number, so that 10
        // comes after 9: users.email gets {0, 6}. A table that kColumns does not list gets 1000
        // and lands after all the listed ones, where its columns show as extra lines.
        actualLines.push_back({{order == tableOrder.end() ? 1000 : order->second, std::stoi(*r[5])},
                               line(table, *r[1], kind, *r[4] == "YES")});
    }
    std::sort(actualLines.begin(), actualLines.end());
    std::ostringstream actual;
    for (const auto& [key, text] : actualLines)
        actual << text << '\n';
    // The expected lines are not sorted. The entries of kColumns must therefore stand table by
    // table, in the order the columns have in the schema.
    for (const auto& c : kColumns)
        expected << line(c.table, c.column, c.kind, c.nullable) << '\n';
    EXPECT_EQ(actual.str(), expected.str());
}

TEST_F(Schema, WidthsHoldTheValuesNuboraStores)
{
    // User names are copied into the login record and the suspension rows.
    EXPECT_EQ(widthOf("log", "usuario"), widthOf("users", "usuario"));
    EXPECT_EQ(widthOf("reboot", "usuario"), widthOf("users", "usuario"));
    // A supplier key is stored in the product row.
    EXPECT_LE(widthOf("proveedores", "cve_prov"), widthOf("productos", "cve_prov"));
    // An Argon2id hash string, as libsodium writes it, must fit whole.
    EXPECT_GE(widthOf("users", "password"), static_cast<int>(crypto_pwhash_STRBYTES) - 1);
    EXPECT_GE(widthOf("users", "grupo"), 8); // "Vendedor"
    EXPECT_GE(widthOf("log", "ip"), 15);     // 255.255.255.255
    // The states written here are "SI" while connected and "NO" once signed out.
    EXPECT_GE(widthOf("log", "estado"), 2);
    EXPECT_GE(widthOf("reboot", "rb"), 3); // "nub"
}

TEST_F(Schema, RowsAreFoundByAutoIncrementKeysAndReasonsNeverBlockEachOther)
{
    // Tables whose rows nubora updates or deletes have an AUTO_INCREMENT id key,
    // and so do those it only reads: a replicating cluster needs a key in every table...
    for (const char* table : {"users", "log", "empresas", "paises", "clientes", "proveedores", "bancos", "productos"}) {
        SCOPED_TRACE(table);
        const auto key = sql.rows("SELECT k.COLUMN_NAME, c.EXTRA FROM information_schema.KEY_COLUMN_USAGE k "
                                  "JOIN information_schema.COLUMNS c USING (TABLE_SCHEMA, TABLE_NAME, COLUMN_NAME) "
                                  "WHERE k.TABLE_SCHEMA = " +
                                  dbName() + " AND k.TABLE_NAME = '" + table + "' AND k.CONSTRAINT_NAME = 'PRIMARY'");
        ASSERT_EQ(key.size(), 1u);
        EXPECT_EQ(*key[0][0], "id");
        EXPECT_EQ(*key[0][1], "auto_increment");
    }
    // ...while reboot.id ("3" on every suspension) takes part in no unique index.
    EXPECT_EQ(*sql.scalar("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA = " + dbName() +
                          " AND TABLE_NAME = 'reboot' AND COLUMN_NAME = 'id' AND NON_UNIQUE = 0"),
              "0");
    // No table of the file goes without a primary key, the version's own neither.
    EXPECT_EQ(sql.scalar("SELECT GROUP_CONCAT(t.TABLE_NAME) FROM information_schema.TABLES t WHERE t.TABLE_SCHEMA = " +
                         dbName() +
                         " AND NOT EXISTS (SELECT 1 FROM information_schema.STATISTICS s WHERE s.TABLE_SCHEMA = "
                         "t.TABLE_SCHEMA AND s.TABLE_NAME = t.TABLE_NAME AND s.INDEX_NAME = 'PRIMARY')"),
              std::nullopt);
}

// The file records its own version: the last one its head numbers.
TEST_F(Schema, RecordsTheLastVersionItsHeadNumbers)
{
    std::istringstream head(nubora::test::readSourceFile("data/schema.sql"));
    std::string text, last;
    while (std::getline(head, text) && text.rfind("--", 0) == 0) {
        // "--   4  what it added": the number in the fifth column.
        const std::size_t digits = text.find_first_not_of(' ', 2);
        if (digits == 5 && std::isdigit(static_cast<unsigned char>(text[digits])))
            last = text.substr(digits, text.find(' ', digits) - digits);
    }
    ASSERT_FALSE(last.empty()) << "no numbered version in the head of data/schema.sql";
    EXPECT_EQ(sql.scalar("SELECT GROUP_CONCAT(version) FROM esquema"), last);
}

// Each kind of row nubora inserts, as the data layer sends it: every column named,
// NULL for those the window leaves unfilled.
struct InsertCase {
    // Also the source of the test's name, so two cases must still differ once everything but
    // letters and digits has become an underscore.
    const char* name;
    const char* statement;
};

// A NULL for the AUTO_INCREMENT column makes the server give the next number. The doubled
// backslashes leave \r\n in the statement as an escape, which the server, not the C++ compiler,
// turns into a line break.
const InsertCase kInserts[] = {
    {"sign-in record", "INSERT INTO log (id, usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
                       "(NULL, 'caja1', '2026-12-22', '23:59:59', '2026-12-22', '23:59:59', 'caja-mostrador-01', "
                       "'192.168.100.200', 'SI')"},
    {"suspension row", "INSERT INTO reboot (folio, id, usuario, comentario, rb) VALUES "
                       "(NULL, '3', 'caja1', 'Cierre de caja pendiente.\\r\\nHable con la gerencia.', NULL)"},
    {"second suspension of the same user",
     "INSERT INTO reboot (folio, id, usuario, comentario, rb) VALUES (NULL, '3', 'caja1', '', NULL)"},
    {"stop marker", "INSERT INTO reboot (rb) VALUES (\"nub\");"},
    {"new user with empty boxes", "INSERT INTO users (id, usuario, password, nombre, telefonos, email, grupo) VALUES "
                                  "(NULL, 'nuevo', '', '', '', '', '')"},
    {"new customer with name and company only",
     "INSERT INTO clientes (id, cve_empresa, nombre, pais, direccion, cp, edo, cve_cliente, rfc) VALUES "
     "(NULL, 'EMP01', 'Abarrotes La Esperanza', NULL, NULL, NULL, NULL, NULL, NULL)"},
    {"new customer with every box untouched",
     "INSERT INTO clientes (id, cve_empresa, nombre, pais, direccion, cp, edo, cve_cliente, rfc) VALUES "
     "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"},
    {"new supplier with every box untouched",
     "INSERT INTO proveedores (id, cve_prov, nombre, direccion, rfc, detalle) VALUES "
     "(NULL, NULL, NULL, NULL, NULL, NULL)"},
    {"new bank account with every box untouched",
     "INSERT INTO bancos (id, nombre, cuenta, cve_banco, saldo_inicial, saldo_final) VALUES "
     "(NULL, NULL, NULL, NULL, NULL, NULL)"},
    {"new bank account", "INSERT INTO bancos (id, nombre, cuenta, cve_banco, saldo_inicial, saldo_final) VALUES "
                         "(NULL, 'Banco del Bajío', '0123456789012345678', 'BAJ', 15000.5, -20.75)"},
    {"new product without supplier",
     "INSERT INTO productos (id, cve_prod, descripcion, precio, cantidad, cve_empresa, cve_prov) VALUES "
     "(NULL, 'P-0001', 'Café de olla 500 g', 89.9, 12, 'EMP01', '')"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InsertCase. Without it a failure would print the raw bytes of the struct.
void PrintTo(const InsertCase& c, std::ostream* out) { *out << c.name; }

// Schema already derives from ::testing::Test, so only the parameter interface is added.
// TestWithParam would bring in a second Test base.
class Inserts : public Schema, public ::testing::WithParamInterface<InsertCase> {};

TEST_P(Inserts, AreAcceptedWithoutWarnings)
{
    // The statements hold accented letters as UTF-8, so they need a session that declares that
    // character set.
    SqlConnection utf8 = db.connect("utf8mb4");
    ASSERT_NO_THROW(utf8.exec(GetParam().statement));
    EXPECT_EQ(utf8.affectedRows(), 1u);
    // Outside strict mode the server shortens or converts a value that does not fit and stores it
    // with a mere warning, so being accepted is not enough.
    EXPECT_EQ(utf8.warningCount(), 0u) << "the server changed a value on the way in";
}

INSTANTIATE_TEST_SUITE_P(EveryKind, Inserts, ::testing::ValuesIn(kInserts), [](const auto& info) {
    std::string name;
    for (const char* c = info.param.name; *c; ++c) {
        // GoogleTest allows only letters, digits and underscores in these names: "sign-in record"
        // becomes "sign_in_record". The cast is needed because isalnum() is undefined for negative
        // char values.
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
});

TEST_F(Schema, StopMarkerIsNeverTakenForASuspensionAndResumeEmptiesReboot)
{
    sql.exec("INSERT INTO reboot (rb) VALUES (\"nub\");");
    // The number given to the row is its folio, since reboot.id is an ordinary column. It has to
    // be read before the next INSERT replaces it.
    const auto id = sql.lastInsertId();
    const auto marker = sql.rows("SELECT id, usuario, comentario, rb FROM reboot WHERE folio = " + std::to_string(id));
    ASSERT_EQ(marker.size(), 1u);
    // With id and usuario NULL, no lookup that compares either with "=" can match the marker, as
    // NULL equals nothing in SQL.
    EXPECT_FALSE(marker[0][0].has_value());
    EXPECT_FALSE(marker[0][1].has_value());
    EXPECT_EQ(marker[0][3], "nub");

    // A suspension is put beside the marker, so that the TRUNCATE has a row of both kinds to
    // remove.
    sql.exec("INSERT INTO reboot (id, usuario, comentario, rb) VALUES ('3', 'caja1', 'x', NULL)");
    sql.exec("TRUNCATE TABLE reboot;");
    EXPECT_EQ(*sql.scalar("SELECT COUNT(*) FROM reboot"), "0");
}

TEST_F(Schema, SignOutStampFindsItsRowByKey)
{
    // Two sign-ins with identical values: stamping one must leave the other connected.
    const char* signIn = "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
                         "('caja2', '2026-12-22', '09:00:00', '2026-12-22', '09:00:00', 'pc', '10.0.0.1', 'SI')";
    sql.exec(signIn);
    // Read before the second sign-in, which would replace it. The two rows differ in nothing but
    // this id.
    const auto first = sql.lastInsertId();
    sql.exec(signIn);
    sql.exec("UPDATE log SET fe_exit = '2026-12-23', time_out = '00:00:01', estado = 'NO' WHERE id = " +
             std::to_string(first));
    EXPECT_EQ(sql.affectedRows(), 1u);
    // The count covers the whole table, so 'caja2' must remain a name that no other test signs in
    // with.
    EXPECT_EQ(*sql.scalar("SELECT COUNT(*) FROM log WHERE usuario = 'caja2' AND estado = 'SI'"), "1");
}

// A user name is one account's: the sign-in takes it in any letter case,
// and the index compares as the column's collation does (trailing blanks
// and some accents aside too).
TEST_F(Schema, AUserNameIsOneAccountsInAnyLetterCase)
{
    SqlConnection utf8 = db.connect("utf8mb4");
    utf8.exec("INSERT INTO users (usuario, password, grupo) VALUES ('jefa', 'x', 'Admin')");
    const auto first = utf8.lastInsertId();
    for (const char* name : {"jefa", "JEFA", "Jefa", "jefa ", "jéfa"}) {
        SCOPED_TRACE(name);
        // The refusal must come from the unique index. An INSERT refused for another reason, such
        // as a missing value, also throws but fails the check on the message.
        try {
            utf8.exec("INSERT INTO users (usuario, password, grupo) VALUES (" + utf8.quote(name) +
                      ", 'y', 'Vendedor')");
            ADD_FAILURE() << "stored";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("Duplicate entry"), std::string::npos) << e.what();
        }
    }
    utf8.exec("INSERT INTO users (usuario, password, grupo) VALUES ('jefa2', 'y', 'Vendedor')");
    // Two rows: 'jefa' and 'jefa2'. The second shows that the index refuses equal names, not names
    // that merely begin alike.
    EXPECT_EQ(*utf8.scalar("SELECT COUNT(*) FROM users WHERE usuario LIKE 'jef%'"), "2");
    // A refused INSERT can still use up an AUTO_INCREMENT number, so the id of 'jefa2' need not
    // follow the first one. The open range removes both rows whatever the gap.
    utf8.exec("DELETE FROM users WHERE id >= " + std::to_string(first));
}

TEST_F(Schema, PasswordHashIsStoredWhole)
{
    // sodium_init() returns 0 the first time, 1 when the library is already initialised and -1 on
    // failure, so both 0 and 1 are accepted.
    ASSERT_GE(sodium_init(), 0);
    // The size includes the terminating NUL, so the hash can be used as a C string below.
    char hash[crypto_pwhash_STRBYTES];
    const std::string password = "contraseña-de-caja";
    ASSERT_EQ(crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    sql.exec("INSERT INTO users (usuario, password, grupo) VALUES ('hash', " + sql.quote(hash) + ", 'Vendedor')");
    EXPECT_EQ(sql.warningCount(), 0u);
    const auto stored = sql.scalar("SELECT password FROM users WHERE id = " + std::to_string(sql.lastInsertId()));
    // The salt is random and the hash differs on every run, so the stored text is compared with
    // the buffer and not with a constant.
    EXPECT_EQ(*stored, hash);
}

TEST_F(Schema, SpanishTextRoundTripsThroughTheClientLibrary)
{
    // latin1 on the wire: one byte per accented letter, unchanged both ways,
    // and stored as the same characters that a UTF-8 client reads.
    const std::string utf8 = "á é í ó ú ñ ¿ Ñ ü ¡ Ú";
    const std::string latin1 = nubora::test::toLatin1(utf8);
    // 11 letters and signs with 10 spaces between them make 21 bytes. The same text takes 32 in
    // UTF-8, where each of the 11 needs two.
    ASSERT_EQ(latin1.size(), 21u);

    sql.exec("INSERT INTO clientes (nombre, pais) VALUES (" + sql.quote(latin1) + ", " +
             sql.quote(nubora::test::toLatin1("México")) + ")");
    // Kept as text for the statements below; the INSERT into reboot at the end changes the
    // session's last id.
    const std::string id = std::to_string(sql.lastInsertId());
    EXPECT_EQ(sql.scalar("SELECT nombre FROM clientes WHERE id = " + id), latin1);
    // Equal bytes coming back do not prove the right characters were stored, as two wrong
    // conversions can cancel out. The server's own count of 21 and the UTF-8 client's reading
    // settle it.
    EXPECT_EQ(sql.scalar("SELECT CHAR_LENGTH(nombre) FROM clientes WHERE id = " + id), "21");

    SqlConnection utf8Client = db.connect("utf8mb4");
    EXPECT_EQ(utf8Client.scalar("SELECT nombre FROM clientes WHERE id = " + id), utf8);

    // A full-width value of accented letters fits: widths count characters.
    const std::string wide = std::string(40, 'a') + std::string(40, '\xF1');
    // 40 plain letters and 40 of byte F1, the latin1 ñ, fill the 80 characters of the column
    // exactly. In UTF-8 they would be 120 bytes.
    sql.exec("UPDATE clientes SET nombre = " + sql.quote(wide) + " WHERE id = " + id);
    EXPECT_EQ(sql.warningCount(), 0u);
    EXPECT_EQ(sql.scalar("SELECT nombre FROM clientes WHERE id = " + id), wide);

    // Quotes, backslashes and line breaks survive the client library's escaping.
    const std::string tricky = nubora::test::toLatin1("D'Gala \\ \"Niño\"\r\nsegunda línea");
    sql.exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'caja1', " + sql.quote(tricky) + ")");
    EXPECT_EQ(sql.scalar("SELECT comentario FROM reboot WHERE folio = " + std::to_string(sql.lastInsertId())), tricky);
}

} // namespace
