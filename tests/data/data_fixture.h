// What the data-layer tests share: nubora's connection to the binary's own
// database, a plain second session for setting up and checking rows, and
// the message of a failure.
#pragma once

#include "connection.h"
#include "connection_p.h"
#include "dataset.h"
#include "error.h"
#include "qtprint.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <ostream>
#include <string>

namespace nubora::test {

// The message of the nubora::Error that f throws, or "(no error)".
template <typename F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const nubora::Error& e) {
        return e.message().toStdString();
    }
    return "(no error)";
}

// Counts a signal's emissions from the moment it is made (the data tests
// have no QSignalSpy).
class Emissions {
public:
    template <typename Sender, typename Signal>
    Emissions(const Sender* sender, Signal signal)
    {
        QObject::connect(sender, signal, &context_, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    QObject context_;
    int count_ = 0;
};

inline void configure(nubora::data::Connection& db, const ServerAccess& access, const std::string& database)
{
    db.setHost(QString::fromStdString(access.host));
    db.setPort(QString::number(access.port));
    db.setLogin(QString::fromStdString(access.user));
    db.setPassword(QString::fromStdString(access.password));
    db.setDatabase(QString::fromStdString(database));
}

inline void configure(nubora::data::Connection& db, const std::string& database)
{
    configure(db, ServerAccess::fromEnvironment(), database);
}

class DataTest : public ::testing::Test {
protected:
    DataTest() : sql(TestDatabase::instance().connect("utf8mb4"))
    {
        configure(db1, TestDatabase::instance().name());
        db1.open();
    }

    // A counter of db1's session on the server (reading it is itself one
    // statement): the statements it received, the bytes it sent.
    long sessionStatus(const std::string& variable)
    {
        MYSQL_RES* result = nubora::data::query(db1, "SHOW SESSION STATUS LIKE '" + variable + "'", QString());
        const long value = std::stol(mysql_fetch_row(result)[1]);
        mysql_free_result(result);
        return value;
    }
    long questions() { return sessionStatus("Questions"); }

    std::string scalar(const std::string& statement) { return sql.scalar(statement).value_or("NULL"); }

    SqlConnection sql;            // a second session (UTF-8), for fixtures and checks
    nubora::data::Connection db1; // nubora's connection
};

} // namespace nubora::test
