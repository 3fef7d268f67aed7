// A main window signed in as sign-in leaves it: connected to the binary's
// own database, the login record of the run written and current in tlog,
// shown and active. Boxes are recorded, not shown.
#pragma once

#include "boxprint.h"
#include "data_fixture.h"
#include "forms.h"
#include "messagebox.h"
#include "parts.h"
#include "qtprint.h"
#include "signedin.h"
#include "umain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace nubora::test {

// The server and database a session runs on.
struct SessionTarget {
    ServerAccess access;
    std::string database;
    // Whatever else the main window's connection is given before it opens
    // (further hosts, a shorter read timeout).
    std::function<void(data::Connection&)> adjust = {};
};

class SessionTest : public ::testing::Test {
protected:
    // The binary's own database on the shared test server.
    SessionTest() : SessionTest({ServerAccess::fromEnvironment(), TestDatabase::instance().name()}) {}

    explicit SessionTest(SessionTarget where)
        : target(std::move(where)), sql(target.access, {target.database, "utf8mb4"})
    {
        sql.exec("RENAME TABLE IF EXISTS reboot_hidden TO reboot");
        sql.exec("DELETE FROM log");
        sql.exec("DELETE FROM users");
        sql.exec("TRUNCATE TABLE reboot");
        login = &signedIn;
    }

    ~SessionTest() override
    {
        endRun();
        login = nullptr;
    }

    // A row of users; a null group is NULL.
    void addUser(const std::string& name, const std::optional<std::string>& group)
    {
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES (" + sql.quote(name) + ", 'x', " +
                 (group ? sql.quote(*group) : std::string("NULL")) + ")");
    }

    void addReboot(const Value& id, const Value& user, const Value& reason, const Value& rb)
    {
        auto literal = [this](const Value& v) { return v ? sql.quote(*v) : std::string("NULL"); };
        sql.exec("INSERT INTO reboot (id, usuario, comentario, rb) VALUES (" + literal(id) + ", " +
                 literal(user) + ", " + literal(reason) + ", " + literal(rb) + ")");
    }

    // Signs in as 'user' (the name as typed) and activates the window.
    void signIn(const QString& user)
    {
        main = std::make_unique<Tmain>();
        configure(main->connection(), target.access, target.database);
        if (target.adjust)
            target.adjust(main->connection());
        main->connection().open();
        data::Table& tlog = main->loginRecord();
        tlog.open();
        tlog.insert();
        const QDateTime now = QDateTime::currentDateTime();
        tlog.fieldByName("usuario").setAsString(user);
        for (const char* stamp : {"fe_login", "time_in", "fe_exit", "time_out"})
            tlog.fieldByName(stamp).setAsDateTime(now);
        tlog.fieldByName("nhost").setAsString("caja-norte");
        tlog.fieldByName("ip").setAsString("192.168.1.20");
        tlog.fieldByName("estado").setAsString("SI");
        tlog.post();
        recordId = tlog.fieldByName("id").asString().toStdString();
        main->loginRecordOpened();
        main->showMaximized();
        main->activateWindow();
        // Active, or ended by its first activation.
        ASSERT_TRUE(QTest::qWaitFor([this] { return main->isActiveWindow() || !main->isVisible(); }));
        settle();
    }

    // The window closed (the run ends) and was destroyed.
    void endRun()
    {
        main.reset();
        settle();
    }

    // estado, fe_exit and time_out of this run's login record.
    Row loginRecordRow()
    {
        return sql.rows("SELECT estado, fe_exit, time_out FROM log WHERE id = " + recordId).at(0);
    }

    QTimer* timer1() const { return part<QTimer>(main.get(), "Timer1"); }

    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    SessionTarget target;
    SqlConnection sql;
    SignedIn signedIn;
    widgets::BoxRecorder boxes;
    std::unique_ptr<Tmain> main;
    std::string recordId;
};

} // namespace nubora::test
