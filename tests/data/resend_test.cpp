// A write whose answer was lost: the session broke off after the statement
// was sent, and the server may or may not have stored it. The next save of
// the same row stores it once.
//
// The tables' BEFORE triggers touch the row of `cerrojo`, which the test
// holds locked in a transaction of its own: a write then waits on the
// server, nubora gives up after kWait seconds, and the write is stored only
// when the test lets the lock go, a moment after nubora has tried again.
#include "data_fixture.h"
#include "table.h"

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
        nubora::test::configure(db2, TestDatabase::instance().name());
        db2.setReadTimeout(kWait);
        db2.open();
        t.setTableName(QStringLiteral("visita"));
    }
    ~Resend() override
    {
        if (later.joinable())
            later.join();
        for (const char* table : {"visita", "cuenta", "cerrojo"})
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

} // namespace
