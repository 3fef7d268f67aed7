// A write whose answer was lost: the session broke off after the statement
// was sent, and the server may or may not have stored it. The next save of
// the same row stores it once, on a table with an auto-increment key and on
// one without (the login records of the run's shape: the key-less shape's
// have none).
//
// The tables' BEFORE triggers touch the row of `cerrojo`, which the test
// holds locked in a transaction of its own: a write then waits on the
// server, nubora gives up after kWait seconds, and the write is stored only
// when the test lets the lock go, a moment after nubora has tried again. A
// write the server never ran is one whose session the test kills while it
// waits on the lock.
#include "data_fixture.h"
#include "table.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using nubora::data::Connection;
using nubora::data::Table;
using nubora::test::DataTest;
using nubora::test::errorOf;
using nubora::test::Row;
using nubora::test::SqlConnection;
using nubora::test::TestDatabase;

namespace {

constexpr unsigned kWait = 2; // seconds db2 waits for an answer

class Resend : public DataTest {
protected:
    Resend() : holder(TestDatabase::instance().connect())
    {
        sql.exec("CREATE TABLE cerrojo (n INT)");
        sql.exec("INSERT INTO cerrojo VALUES (0)");
        sql.exec("CREATE TABLE visita (id INT AUTO_INCREMENT PRIMARY KEY, nombre VARCHAR(20), peso FLOAT, "
                 "nota TEXT)");
        sql.exec("CREATE TRIGGER visita_espera BEFORE INSERT ON visita FOR EACH ROW UPDATE cerrojo SET n = n + 1");
        sql.exec("CREATE TABLE cuenta (nombre VARCHAR(20), cantidad INT)");
        sql.exec("INSERT INTO cuenta VALUES ('caja', 1), ('banco', 2)");
        for (const char* event : {"UPDATE", "DELETE"})
            sql.exec(std::string("CREATE TRIGGER cuenta_") + event + " BEFORE " + event +
                     " ON cuenta FOR EACH ROW UPDATE cerrojo SET n = n + 1");
        // Without a key, wider than two columns, a long text among them.
        sql.exec("CREATE TABLE apunte (nombre VARCHAR(20), cantidad INT, precio DOUBLE, dia DATE, nota TEXT)");
        sql.exec("CREATE TRIGGER apunte_espera BEFORE INSERT ON apunte FOR EACH ROW UPDATE cerrojo SET n = n + 1");
        sql.exec("DELETE FROM log");
        sql.exec("CREATE TRIGGER log_espera BEFORE INSERT ON log FOR EACH ROW UPDATE cerrojo SET n = n + 1");
        nubora::test::configure(db2, TestDatabase::instance().name());
        db2.setReadTimeout(kWait);
        db2.open();
        t.setTableName(QStringLiteral("visita"));
    }
    ~Resend() override
    {
        if (later.joinable())
            later.join();
        sql.exec("DROP TRIGGER IF EXISTS log_espera");
        for (const char* table : {"visita", "cuenta", "apunte", "cerrojo"})
            sql.exec(std::string("DROP TABLE IF EXISTS ") + table);
    }

    // Writes wait from now on, until the lock goes a second after 'then'.
    void hold()
    {
        holder.exec("BEGIN");
        holder.exec("UPDATE cerrojo SET n = 0");
    }
    template <typename F>
    void thenRelease(F&& then)
    {
        later = std::thread([this, then] {
            then();
            std::this_thread::sleep_for(std::chrono::seconds(1));
            holder.exec("COMMIT");
        });
    }
    void release() { later.join(); }

    void set(const char* field, const QString& value) { t.fieldByName(QString::fromUtf8(field)).setAsString(value); }
    void fill()
    {
        set("nombre", QStringLiteral("Ana"));
        set("peso", QStringLiteral("0.1")); // a FLOAT holds no 0.1 exactly
    }
    std::vector<Row> stored() { return sql.rows("SELECT id, nombre, nota FROM visita ORDER BY id"); }
    // A post (or delete) whose answer does not come.
    void lose(const std::function<void()>& write)
    {
        hold();
        const std::string error = errorOf(write);
        EXPECT_NE(error.find("t1: Lost connection"), std::string::npos) << error;
        EXPECT_TRUE(db2.isLost());
        thenRelease([] {});
    }
    // A post (or delete) whose statement the server never runs: its session
    // is killed while the statement waits on the lock.
    void loseUnstored(const std::function<void()>& write)
    {
        hold();
        const std::string session = std::to_string(db2.lastSent().session);
        later = std::thread([this, session] {
            SqlConnection watcher = TestDatabase::instance().connect();
            // The process list shows the trigger's statement while it waits.
            const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session +
                                        " AND INFO LIKE 'UPDATE cerrojo%'";
            for (int i = 0; i < 100 && watcher.scalar(waiting) == "0"; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            watcher.exec("KILL CONNECTION " + session);
            holder.exec("COMMIT");
        });
        EXPECT_NE(errorOf(write), "(no error)");
        EXPECT_TRUE(db2.isLost());
        release();
    }

    // A login record of 'user', every column filled, pending in 't' (on log).
    void fillLoginRecord(const char* user)
    {
        set("usuario", QString::fromUtf8(user));
        for (const char* date : {"fe_login", "fe_exit"})
            set(date, QStringLiteral("2024-03-01"));
        for (const char* time : {"time_in", "time_out"})
            set(time, QStringLiteral("09:15:00"));
        set("nhost", QStringLiteral("caja-norte"));
        set("ip", QStringLiteral("10.0.0.2"));
        set("estado", QStringLiteral("SI"));
    }

    SqlConnection holder; // holds the lock the triggers wait for
    std::thread later;
    Connection db2; // waits kWait seconds for an answer
    Table t{db2, QStringLiteral("t1")};
};

// The row lands after nubora gave up, and after it tried again. Another
// workstation's row of the same values, stored before, is not taken for it.
TEST_F(Resend, AnInsertStoredAfterTheAnswerWasLostIsTakenNotSentAgain)
{
    struct Case {
        const char* name;
        bool rebuilt;     // cancelled and built again with the same values
        const char* note; // assigned between the tries (nullptr: none)
    };
    for (const Case c : {Case{"the same pending row", false, nullptr}, Case{"built again", true, nullptr},
                         Case{"changed since", false, "llamar"}}) {
        SCOPED_TRACE(c.name);
        sql.exec("DELETE FROM visita");
        sql.exec("INSERT INTO visita (nombre, peso) VALUES ('Ana', 0.1)"); // the other workstation's
        const std::string theirs = sql.scalar("SELECT MAX(id) FROM visita").value();
        t.open();
        t.insert();
        fill();
        lose([&] { t.post(); });
        EXPECT_EQ(stored().size(), 1u) << "not stored yet";
        if (c.rebuilt) {
            t.cancel();
            t.insert();
            fill();
        }
        if (c.note)
            set("nota", QString::fromUtf8(c.note));
        EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
        release();

        const std::vector<Row> rows = stored();
        ASSERT_EQ(rows.size(), 2u) << "stored once";
        EXPECT_EQ(rows[0][0], theirs);
        EXPECT_EQ(t.fieldByName(QStringLiteral("id")).asString().toStdString(), rows[1][0]) << "the row stored";
        EXPECT_EQ(rows[1][2], c.note ? nubora::test::Value(c.note) : std::nullopt);
        EXPECT_EQ(t.state(), Table::State::Browse);
        t.close();
    }
}

// The session was killed while the INSERT waited: nothing was stored, and
// the retry stores the row, once, beside the other workstation's row of
// the same values.
TEST_F(Resend, AnInsertThatWasNotStoredIsSentOnce)
{
    sql.exec("INSERT INTO visita (nombre, peso) VALUES ('Ana', 0.1)");
    t.open();
    t.insert();
    fill();
    hold();
    const std::string session = std::to_string(db2.lastSent().session);
    thenRelease([session] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        TestDatabase::instance().connect().exec("KILL CONNECTION " + session);
    });
    EXPECT_NE(errorOf([&] { t.post(); }), "(no error)");
    EXPECT_TRUE(db2.isLost());
    release();
    EXPECT_EQ(stored().size(), 1u);
    EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
    const std::vector<Row> rows = stored();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(t.fieldByName(QStringLiteral("id")).asString().toStdString(), rows[1][0]);
}

// A table without a key finds the row by the values it had: an UPDATE that
// was stored while its answer was lost no longer finds it when sent again,
// and that is no lost row. A DELETE sent again that finds nothing is done.
TEST_F(Resend, AnUpdateOrDeleteSentAgainCountsWhatTheFirstDid)
{
    t.setTableName(QStringLiteral("cuenta"));
    t.open();
    t.edit();
    t.fieldByName(QStringLiteral("cantidad")).setAsString(QStringLiteral("5"));
    lose([&] { t.post(); });
    EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
    release();
    EXPECT_EQ(sql.rows("SELECT nombre, cantidad FROM cuenta ORDER BY nombre"),
              std::vector<Row>({Row({"banco", "2"}), Row({"caja", "5"})}));

    lose([&] { t.deleteRecord(); });
    EXPECT_EQ(errorOf([&] { t.deleteRecord(); }), "(no error)");
    release();
    EXPECT_EQ(sql.rows("SELECT nombre, cantidad FROM cuenta"), std::vector<Row>({Row({"banco", "2"})}));
    EXPECT_EQ(t.recordCount(), 1);
}

// The login records as the server holds them: usuario|nhost|estado.
std::vector<Row> loginRecords(SqlConnection& sql)
{
    return sql.rows("SELECT CONCAT_WS('|', usuario, nhost, estado) FROM log ORDER BY usuario");
}

// Before the send, an INSERT reads nothing of the table's rows: a table
// without an auto-increment key (the key-less shape's log) sends its INSERT
// alone, one with such a key first reads the highest key (an index lookup),
// whatever the number of rows stored.
TEST_F(Resend, AnInsertReadsNoRowsBeforeItIsSent)
{
    sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
             "('ana', '2024-03-01', '09:00:00', '2024-03-01', '09:00:00', 'caja-sur', '10.0.0.1', 'NO')");
    Table tlog(db1, QStringLiteral("tlog"));
    tlog.setTableName(QStringLiteral("log"));
    tlog.setKeepReadRows(false);
    tlog.open();
    tlog.insert();
    const std::pair<const char*, const char*> values[] = {
        {"usuario", "beto"},      {"fe_login", "2024-03-01"}, {"time_in", "10:00:00"}, {"fe_exit", "2024-03-01"},
        {"time_out", "10:00:00"}, {"nhost", "caja-norte"},    {"ip", "10.0.0.2"},      {"estado", "SI"}};
    for (const auto& [field, value] : values)
        tlog.fieldByName(QString::fromUtf8(field)).setAsString(QString::fromUtf8(value));
    const long before = questions();
    tlog.post();
    const long sent = questions() - before - 1; // this count's own statement
    EXPECT_EQ(sent, nubora::test::shapeHasUserKeys() ? 2 : 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM log"), "2");
}

// A login record whose answer was lost, on the run's shape: stored after
// nubora gave up, it is taken, not sent again; never run by the server, it
// is sent once. Another workstation's record beside it is left alone.
TEST_F(Resend, ALoginRecordWhoseAnswerWasLostIsStoredOnce)
{
    for (const bool storedMeanwhile : {true, false}) {
        SCOPED_TRACE(storedMeanwhile ? "stored meanwhile" : "never run");
        sql.exec("DELETE FROM log");
        sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
                 "('beto', '2024-03-01', '09:15:00', '2024-03-01', '09:15:00', 'caja-norte', '10.0.0.2', 'SI')");
        t.setTableName(QStringLiteral("log"));
        t.open();
        t.insert();
        fillLoginRecord("ana");
        if (storedMeanwhile) {
            lose([&] { t.post(); });
            EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
            release();
        } else {
            loseUnstored([&] { t.post(); });
            EXPECT_EQ(loginRecords(sql), std::vector<Row>{Row{"beto|caja-norte|SI"}}) << "not stored";
            EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
        }
        EXPECT_EQ(loginRecords(sql), std::vector<Row>({Row{"ana|caja-norte|SI"}, Row{"beto|caja-norte|SI"}}));
        EXPECT_EQ(t.state(), Table::State::Browse);
        t.close();
    }
}

// A table without a key, its row stored after the answer was lost (NULLs
// among its values): the retry finds it and stores nothing more, the same
// pending row or one given a value since, which goes to the stored row.
TEST_F(Resend, AnInsertWithoutAKeyStoredAfterTheAnswerWasLostIsTaken)
{
    t.setTableName(QStringLiteral("apunte"));
    for (const char* note : {static_cast<const char*>(nullptr), "llamar"}) {
        SCOPED_TRACE(note ? "changed since" : "the same pending row");
        sql.exec("DELETE FROM apunte");
        t.open();
        t.insert();
        set("nombre", QStringLiteral("Ana"));
        set("cantidad", QStringLiteral("2"));
        set("precio", QStringLiteral("0.1"));
        lose([&] { t.post(); });
        if (note)
            set("nota", QString::fromUtf8(note));
        EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
        release();
        EXPECT_EQ(sql.rows("SELECT nombre, cantidad, precio, dia, nota FROM apunte"),
                  std::vector<Row>(
                      {Row({"Ana", "2", "0.1", std::nullopt, note ? nubora::test::Value(note) : std::nullopt})}));
        EXPECT_EQ(t.state(), Table::State::Browse);
        t.close();
    }
}

// The lost row is looked for by every column: a row already there that
// differs from it in one column only (text in letter case or by a trailing
// blank, a number, a date, a long text, NULL against a value either way)
// is another row, and the retry of a row the server never ran stores it.
TEST_F(Resend, TheLostRowIsLookedForByEveryColumn)
{
    const std::string ours = "'Ana'|'2'|'0.1'|'2024-03-01'|NULL";
    const struct {
        const char* differs;
        const char* theirs; // nombre, cantidad, precio, dia, nota
    } cases[] = {
        {"nombre in letter case", "'ana', 2, 0.1, '2024-03-01', NULL"},
        {"nombre by a trailing blank", "'Ana ', 2, 0.1, '2024-03-01', NULL"},
        {"cantidad", "'Ana', 3, 0.1, '2024-03-01', NULL"},
        {"cantidad NULL", "'Ana', NULL, 0.1, '2024-03-01', NULL"},
        {"precio", "'Ana', 2, 0.2, '2024-03-01', NULL"},
        {"dia", "'Ana', 2, 0.1, '2024-03-02', NULL"},
        {"dia NULL", "'Ana', 2, 0.1, NULL, NULL"},
        {"nota against NULL", "'Ana', 2, 0.1, '2024-03-01', 'llamar'"},
    };
    // Each row as its quoted values, in byte order.
    const auto stored = [this] {
        std::vector<std::string> rows;
        for (const Row& r : sql.rows("SELECT CONCAT_WS('|', QUOTE(nombre), QUOTE(cantidad), QUOTE(precio), "
                                     "QUOTE(dia), QUOTE(nota)) AS r FROM apunte ORDER BY CAST(r AS BINARY)"))
            rows.push_back(r[0].value_or("?"));
        return rows;
    };
    t.setTableName(QStringLiteral("apunte"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.differs);
        sql.exec("DELETE FROM apunte");
        sql.exec(std::string("INSERT INTO apunte VALUES (") + c.theirs + ")");
        std::vector<std::string> expected = stored();
        expected.push_back(ours);
        std::sort(expected.begin(), expected.end());
        t.open();
        t.insert();
        set("nombre", QStringLiteral("Ana"));
        set("cantidad", QStringLiteral("2"));
        set("precio", QStringLiteral("0.1"));
        set("dia", QStringLiteral("2024-03-01"));
        loseUnstored([&] { t.post(); });
        EXPECT_EQ(errorOf([&] { t.post(); }), "(no error)");
        EXPECT_EQ(stored(), expected);
        t.close();
    }
}

} // namespace
