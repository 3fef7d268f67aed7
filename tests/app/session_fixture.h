// A main window signed in as sign-in leaves it (signed_in_main.h), on a
// database whose users, reboot and log the test fills: what the tests of
// the supervision and the session share.
#pragma once

#include "boxprint.h"
#include "data_fixture.h"
#include "qtprint.h"
#include "signed_in_main.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <optional>
#include <string>

namespace nubora::test {

class SessionTest : public ::testing::Test {
protected:
    // The binary's own database on the shared test server.
    SessionTest() : SessionTest(SessionTarget{}) {}

    explicit SessionTest(SessionTarget where)
        : main(std::move(where)), sql(main.target().access, {main.target().database, "utf8mb4"})
    {
        sql.exec("RENAME TABLE IF EXISTS reboot_hidden TO reboot");
        sql.exec("DELETE FROM log");
        sql.exec("DELETE FROM users");
        sql.exec("TRUNCATE TABLE reboot");
    }

    ~SessionTest() override { endRun(); }

    // A row of users; a null group is NULL.
    void addUser(const std::string& name, const std::optional<std::string>& group)
    {
        sql.exec("INSERT INTO users (usuario, password, grupo) VALUES (" + sql.quote(name) + ", 'x', " +
                 (group ? sql.quote(*group) : std::string("NULL")) + ")");
    }

    void addReboot(const Value& id, const Value& user, const Value& reason, const Value& rb)
    {
        auto literal = [this](const Value& v) { return v ? sql.quote(*v) : std::string("NULL"); };
        sql.exec("INSERT INTO reboot (id, usuario, comentario, rb) VALUES (" + literal(id) + ", " + literal(user) +
                 ", " + literal(reason) + ", " + literal(rb) + ")");
    }

    // Signs in as 'user' (the name as typed) and activates the window.
    void signIn(const QString& user) { main.signIn(user); }

    // The window closed (the run ends) and was destroyed.
    void endRun() { main.end(); }

    // estado, fe_exit and time_out of this run's login record.
    Row loginRecordRow()
    {
        return sql.rows("SELECT estado, fe_exit, time_out FROM log WHERE " + main.recordCondition(sql)).at(0);
    }

    QTimer* timer1() const { return main.timer1(); }

    static void settle() { SignedInMain::settle(); }

    SignedInMain main;
    SqlConnection sql;
    widgets::BoxRecorder& boxes = main.boxes();
    const std::string& recordId = main.recordId();
};

} // namespace nubora::test
