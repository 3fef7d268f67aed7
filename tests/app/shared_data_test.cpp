// The main window's shared datasets against the real server: qgroup holds
// the users row of the user named in tlog's current row, and the busy
// cursor shows for each round trip and never stays behind, not even after a
// refusal.
#include "application.h"
#include "data_fixture.h"
#include "parts.h"
#include "umain.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QGuiApplication>
#include <QTimer>

using nubora::Tmain;
using nubora::data::Query;
using nubora::test::part;

namespace {

class SharedDataTest : public ::testing::Test {
protected:
    SharedDataTest() : sql(nubora::test::TestDatabase::instance().connect("utf8mb4"))
    {
        sql.exec("DELETE FROM log");
        sql.exec("DELETE FROM users");
        sql.exec("INSERT INTO users (usuario, password, nombre, grupo) VALUES "
                 "('caja1', 'x', 'Caja uno', 'Vendedor'), "
                 "('admin', 'z', 'Administración', 'Admin')");
        sql.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                 "VALUES ('caja1', '2026-12-01', '08:00:00', '2026-12-01', '08:00:00', 'caja-1', "
                 "'10.0.0.5', 'SI')");
        nubora::test::configure(main.connection(), nubora::test::TestDatabase::instance().name());
    }

    // A login record of 'user' written through tlog, as sign-in writes it.
    void writeRecord(const QString& user)
    {
        nubora::data::Table& tlog = main.loginRecord();
        tlog.insert();
        tlog.fieldByName("usuario").setAsString(user);
        for (const char* stamp : {"fe_login", "time_in", "fe_exit", "time_out"})
            tlog.fieldByName(stamp).setAsDateTime(QDateTime::currentDateTime());
        tlog.fieldByName("nhost").setAsString("caja-2");
        tlog.fieldByName("ip").setAsString("10.0.0.6");
        tlog.fieldByName("estado").setAsString("SI");
        tlog.post();
    }

    nubora::test::SqlConnection sql;
    Tmain main;
};

TEST_F(SharedDataTest, TheGroupQueryFollowsTheLoginRecord)
{
    main.connection().open();
    main.loginRecord().open();
    part<Query>(&main, "qgroup")->open();
    // tlog keeps none of the records stored before (caja1's), only those it writes.
    EXPECT_EQ(main.loginRecord().recordCount(), 0);
    EXPECT_EQ(part<Query>(&main, "qgroup")->recordCount(), 0);
    writeRecord("admin");
    writeRecord("caja1");
    writeRecord("CAJA1");
    ASSERT_EQ(main.loginRecord().recordCount(), 3);
    ASSERT_TRUE(main.loginRecord().locate("usuario", "admin"));
    ASSERT_EQ(part<Query>(&main, "qgroup")->recordCount(), 1);
    EXPECT_EQ(part<Query>(&main, "qgroup")->fieldByName("grupo").asString(), "Admin");
    EXPECT_EQ(part<Query>(&main, "qgroup")->fieldByName("nombre").asString(), "Administración");

    ASSERT_TRUE(main.loginRecord().locate("usuario", "caja1"));
    ASSERT_EQ(part<Query>(&main, "qgroup")->recordCount(), 1);
    EXPECT_EQ(part<Query>(&main, "qgroup")->fieldByName("usuario").asString(), "caja1");
    EXPECT_EQ(part<Query>(&main, "qgroup")->fieldByName("grupo").asString(), "Vendedor");

    // The link compares exactly: a record of the name typed CAJA1 finds no account.
    ASSERT_TRUE(main.loginRecord().locate("usuario", "CAJA1"));
    EXPECT_EQ(part<Query>(&main, "qgroup")->recordCount(), 0);
}

TEST_F(SharedDataTest, TheBusyCursorShowsForEachRoundTripAndIsAlwaysTakenBack)
{
    // The cursor seen from inside the server's wait: the hook replaced by
    // one that records and passes on.
    std::vector<bool> during;
    nubora::data::setBusyHook([&](bool busy) {
        if (busy)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
        during.push_back(QGuiApplication::overrideCursor() != nullptr &&
                         QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor);
    });
    main.connection().open();
    main.loginRecord().open();
    part<Query>(&main, "qx")->setSql(QStringLiteral("DELETE FROM no_such_table"));
    EXPECT_THROW(part<Query>(&main, "qx")->execSql(), nubora::Error);
    nubora::widgets::installBusyCursor();

    // Connect, open, refused statement: each went busy and came back.
    EXPECT_EQ(during, (std::vector<bool>{true, false, true, false, true, false}));
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // The installed hook: a refused connect leaves no wait cursor either.
    main.connection().close();
    main.connection().setPassword(QStringLiteral("not-the-password"));
    EXPECT_THROW(main.connection().open(), nubora::Error);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(SharedData, AtStartNothingIsConnectedAndTheTimerWaits)
{
    Tmain main;
    EXPECT_FALSE(main.connection().isConnected());
    EXPECT_EQ(main.connection().port(), "3306");
    EXPECT_FALSE(main.loginRecord().isActive());
    EXPECT_FALSE(part<QTimer>(&main, "Timer1")->isActive());
    EXPECT_EQ(part<QTimer>(&main, "Timer1")->interval(), 10000);
    EXPECT_TRUE(main.transaction().autoCommit());
}

} // namespace
