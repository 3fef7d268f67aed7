// The "cuentas del servidor" mode on a server of the binary's own, with
// every log the server writes on (OwnServer::withLogs): what an account
// change leaves in those logs, and what a server killed in the middle of a
// procedure leaves of the accounts.
//
// The server's database gets the demo business and a profile account, and
// tools/accounts turns the mode on for it as the server's administrator
// (through its socket), as a shop's administrator would.
#include "accounts.h"
#include "data_fixture.h"
#include "ownserver.h"
#include "passwords.h"
#include "secret.h"
#include "table.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using nubora::data::Connection;
using nubora::data::Secret;
using nubora::test::OwnServer;
using nubora::test::SqlConnection;

namespace {

constexpr char kProfile[] = "nbt_perfil";
constexpr char kProfilePassword[] = "Perfil-de-Cajas-2031";

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// What a shell line prints.
std::string output(const std::string& line)
{
    std::string text;
    if (FILE* pipe = popen(line.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        pclose(pipe);
    }
    return text;
}

bool eventually(const std::function<bool()>& holds, int seconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The one value of a query that finds one row or none.
nubora::test::Value valueOf(SqlConnection& sql, const std::string& query)
{
    const std::vector<nubora::test::Row> rows = sql.rows(query);
    return rows.empty() ? nubora::test::Value() : rows.front().at(0);
}

std::string accountKey(const std::string& password)
{
    return nubora::data::serverAccountKey(Secret(std::string_view(password))).toStdString();
}

class AccountsServer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        OwnServer& server = OwnServer::withLogs();
        // The test's account reads the server's accounts and sessions, to
        // check them, and makes a trigger of its own. The profile account
        // as a shop has it before the mode, made in a session whose logs are
        // off: the logs then hold only what tools/accounts and nubora write.
        server.administer("GRANT PROCESS ON *.* TO 'nubora_own'@'127.0.0.1'; "
                          "GRANT SELECT ON mysql.global_priv TO 'nubora_own'@'127.0.0.1'; "
                          "GRANT SELECT ON mysql.roles_mapping TO 'nubora_own'@'127.0.0.1'; "
                          "SET SESSION sql_log_off = 1, SESSION sql_log_bin = 0, SESSION log_slow_query = 0; "
                          "CREATE USER '" +
                          std::string(kProfile) + "'@'127.0.0.1' IDENTIFIED BY '" + kProfilePassword +
                          "'; GRANT SELECT ON nbt_own.* TO '" + kProfile + "'@'127.0.0.1';");
        SqlConnection loader(server.access(), {OwnServer::database(), "utf8mb4", true});
        loader.execScript(nubora::test::readSourceFile("data/demo.sql"));
        accounts({QStringLiteral("enable"), QStringLiteral("--demo-passwords"), QStringLiteral("--profile-password"),
                  QStringLiteral("--admin"), QStringLiteral("admin")},
                 std::string(kProfilePassword) + "\n" + kAdminPassword + "\n");
    }

    static constexpr char kAdminPassword[] = "Admín-Clave-2031";

    // tools/accounts COMMAND for the server's database, as its administrator.
    static void accounts(QStringList arguments, const std::string& input = {})
    {
        OwnServer& server = OwnServer::withLogs();
        const passwd* me = getpwuid(geteuid());
        arguments << QStringLiteral("--database") << QString::fromStdString(OwnServer::database())
                  << QStringLiteral("--profile") << QStringLiteral("%1@127.0.0.1").arg(QLatin1String(kProfile))
                  << QStringLiteral("--") << QStringLiteral("--no-defaults")
                  << QString::fromStdString("--socket=" + server.folder() + "/mariadbd.sock")
                  << QString::fromStdString(std::string("--user=") + (me ? me->pw_name : "root"));
        QProcess tool;
        tool.setProcessChannelMode(QProcess::MergedChannels);
        tool.start(QStringLiteral(NUBORA_SOURCE_DIR "/tools/accounts"), arguments);
        tool.write(input.data(), qint64(input.size()));
        tool.closeWriteChannel();
        const bool finished = tool.waitForFinished(180000);
        const std::string said = tool.readAll().toStdString();
        if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
            throw std::runtime_error("tools/accounts " + arguments.join(QLatin1Char(' ')).toStdString() + " failed:\n" +
                                     said);
    }

    static SqlConnection sql() { return OwnServer::withLogs().connect("utf8mb4"); }

    // A trigger of the test's own that makes a procedure's note of step
    // 'paso' in cuentas wait for the row of that step in nbt_pasos, which
    // the test locks to stop the procedure there.
    static void stopAtSteps(const std::vector<std::string>& steps)
    {
        SqlConnection setup = sql();
        setup.exec("CREATE TABLE IF NOT EXISTS nbt_pasos (paso VARCHAR(40) PRIMARY KEY) ENGINE=InnoDB");
        for (const std::string& step : steps)
            setup.exec("INSERT IGNORE INTO nbt_pasos VALUES ('" + step + "')");
        OwnServer::withLogs().administer(
            "USE nbt_own; DROP TRIGGER IF EXISTS nbt_parar;\nDELIMITER ;;\n"
            "CREATE TRIGGER nbt_parar BEFORE UPDATE ON cuentas FOR EACH ROW "
            "IF NEW.paso IS NOT NULL AND NOT (NEW.paso <=> OLD.paso) THEN "
            "SELECT paso INTO @nbt_paso FROM nbt_pasos WHERE paso = NEW.paso FOR UPDATE; END IF;;\n"
            "DELIMITER ;");
    }
    static bool aCallWaits(SqlConnection& sql)
    {
        return eventually(
            [&] {
                return sql.scalar("SELECT COUNT(*) FROM information_schema.INNODB_TRX WHERE trx_state = 'LOCK WAIT'") !=
                       std::optional<std::string>("0");
            },
            15);
    }

    // A session of 'user' (nubora's connection: TLS), or why it has none.
    static std::unique_ptr<Connection> session(const std::string& user, const std::string& password)
    {
        auto db = std::make_unique<Connection>();
        nubora::test::configure(*db, OwnServer::withLogs().access(), OwnServer::database());
        db->setLogin(QString::fromStdString(user));
        db->setPassword(Secret(std::string_view(password)));
        db->open();
        return db;
    }
    static std::string signInError(const std::string& user, const std::string& password)
    {
        try {
            session(user, password);
        } catch (const nubora::Error& e) {
            return e.what();
        }
        return {};
    }
};

// ---------------------------------------------------------------------------
// No password, and no key of one, in any log the server writes.

// The logs, and for each form of a password (as typed, its latin1 bytes,
// those in hexadecimal, the key the ed25519 plugin keeps of it) the logs
// that hold it.
std::string logsHolding(const std::string& password)
{
    const std::string data = OwnServer::withLogs().folder() + "/data/";
    const std::pair<const char*, std::string> logs[] = {
        {"the general log", readAll(data + "general.log")},
        {"the slow log", readAll(data + "slow.log")},
        {"the audit log", readAll(data + "audit.log")},
        {"the binary log", output("mysqlbinlog -v --base64-output=DECODE-ROWS " + data + "binlog.0* 2>&1")},
    };
    const std::string latin1 = nubora::test::toLatin1(password);
    std::string hex;
    for (const char c : latin1) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(c));
        hex += digits;
    }
    std::string upperHex = hex;
    for (char& c : upperHex)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    const std::pair<const char*, std::string> forms[] = {
        {"the password", password},        {"its latin1 bytes", latin1},      {"them in hexadecimal", hex},
        {"them in HEXADECIMAL", upperHex}, {"its key", accountKey(password)},
    };
    std::string found;
    for (const auto& [log, text] : logs) {
        EXPECT_FALSE(text.empty()) << log << " is empty: is it on?";
        for (const auto& [form, value] : forms)
            if (text.find(value) != std::string::npos)
                found += std::string(found.empty() ? "" : "; ") + log + " holds " + form;
    }
    return found;
}

TEST_F(AccountsServer, NoLogHoldsAPasswordOrItsKey)
{
    // tools/accounts enable, with a password for the profile account and one for admin.
    EXPECT_EQ(logsHolding(kProfilePassword), "") << "the profile account's password";
    EXPECT_EQ(logsHolding(kAdminPassword), "") << "admin's password";
    EXPECT_EQ(signInError(kProfile, kProfilePassword), "");
    EXPECT_EQ(signInError("admin", kAdminPassword), "");

    // User administration as nubora does it: a new user, a new password
    // and group, the user removed.
    Connection db;
    nubora::test::configure(db, OwnServer::withLogs().access(), OwnServer::database());
    db.setLogin(QString::fromLatin1(kProfile));
    db.setPassword(Secret(kProfilePassword));
    db.open();
    ASSERT_EQ(nubora::data::signInWithOwnAccount(db, QStringLiteral("contador"), Secret("Conta2026")),
              nubora::data::OwnSignIn::SignedIn);
    nubora::data::UsersTable tusers(db, QStringLiteral("tusers"));
    tusers.open();
    const std::string first = "Ñandú-Uno-2031";
    const std::string second = "Ñandú-Dos-2031";
    tusers.insert();
    tusers.fieldByName(QStringLiteral("usuario")).setAsString(QStringLiteral("nuevo"));
    tusers.fieldByName(QStringLiteral("grupo")).setAsString(QStringLiteral("Vendedor"));
    tusers.fieldByName(QStringLiteral("password"))
        .setAsString(nubora::data::storedPassword(db, Secret(std::string_view(first))));
    tusers.post();
    EXPECT_EQ(signInError("nuevo", first), "");
    EXPECT_EQ(logsHolding(first), "") << "usuario_agregar";

    tusers.edit();
    tusers.fieldByName(QStringLiteral("grupo")).setAsString(QStringLiteral("Contador"));
    tusers.fieldByName(QStringLiteral("password"))
        .setAsString(nubora::data::storedPassword(db, Secret(std::string_view(second))));
    tusers.post();
    EXPECT_NE(signInError("nuevo", first), "");
    EXPECT_EQ(signInError("nuevo", second), "");
    EXPECT_EQ(logsHolding(second), "") << "usuario_guardar";

    tusers.deleteRecord();
    EXPECT_NE(signInError("nuevo", second), "");
    EXPECT_EQ(logsHolding(first) + logsHolding(second), "") << "usuario_eliminar";

    // tools/accounts password (then caja1's own again).
    const std::string third = "Tercera-Clave-2031";
    accounts({QStringLiteral("password"), QStringLiteral("caja1")}, third + "\n");
    EXPECT_EQ(signInError("caja1", third), "");
    EXPECT_EQ(logsHolding(third), "") << "tools/accounts password";
    accounts({QStringLiteral("password"), QStringLiteral("caja1")}, "Caja2026\n");
}

// ---------------------------------------------------------------------------
// No session of the mode holds the others up.

// A Vendedor's transaction left open with every lock it can take (the login
// records, the users, reboot) holds a Contador's block, a sign-in's login
// record and a user's save no longer than 5 s and the server's next check:
// each goes through within nubora's own 10 s wait for a held row, and the
// holder's session is ended. A long read that locks nothing is left alone.
TEST_F(AccountsServer, ATransactionLeftOpenHoldsNoOneUpPastTheBound)
{
    auto holder = session("caja1", "Caja2026");
    const std::string held =
        nubora::data::firstValue(*holder, "SELECT CONNECTION_ID()", QStringLiteral("sesion")).value_or("");
    for (const char* statement : {"START TRANSACTION", "SELECT COUNT(*) FROM log FOR UPDATE",
                                  "SELECT id FROM users FOR UPDATE", "SELECT COUNT(*) FROM reboot FOR UPDATE"})
        ASSERT_NO_THROW(holder->execute(statement, QStringLiteral("prueba"))) << statement;

    struct Waiter {
        const char* what;
        const char* user;
        const char* password;
        std::string statement;
        std::unique_ptr<Connection> db;
        std::string error;
        double seconds = 0;
    };
    const std::string caja1 = sql().scalar("SELECT id FROM users WHERE usuario = 'caja1'").value_or("0");
    Waiter waiters[] = {
        {"a Contador's block",
         "contador",
         "Conta2026",
         "INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'caja1', 'Bloqueo retenido')",
         {},
         {}},
        {"a sign-in's login record",
         "admin",
         kAdminPassword,
         "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "('admin', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-retenida', ip_de_sesion(), 'SI')",
         {},
         {}},
        {"a user's save",
         "contador",
         "Conta2026",
         "CALL usuario_guardar(" + caja1 + ", NULL, NULL, NULL, NULL, NULL)",
         {},
         {}},
    };
    for (Waiter& w : waiters)
        w.db = session(w.user, w.password);
    std::vector<std::thread> threads;
    for (Waiter& w : waiters)
        threads.emplace_back([&w] {
            const auto start = std::chrono::steady_clock::now();
            try {
                w.db->execute(w.statement, QStringLiteral("prueba"));
            } catch (const nubora::Error& e) {
                w.error = e.what();
            }
            w.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
    for (std::thread& t : threads)
        t.join();
    for (const Waiter& w : waiters) {
        EXPECT_EQ(w.error, "") << w.what << " failed after " << w.seconds << " s";
        EXPECT_LT(w.seconds, double(Connection::kLockWaitTimeout)) << w.what;
    }
    EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + held), "0")
        << "the holder's session goes on";
    sql().exec("DELETE FROM reboot WHERE comentario = 'Bloqueo retenido'");
    sql().exec("DELETE FROM log WHERE nhost = 'caja-retenida'");

    // A read of 7 s that locks nothing (as a search or an export over
    // years of records may take) is an open transaction too: it ends well.
    auto reader = session("caja1", "Caja2026");
    EXPECT_EQ(nubora::data::firstValue(*reader, "SELECT SLEEP(7) FROM users LIMIT 1", QStringLiteral("prueba")),
              std::optional<std::string>("0"));
}

// A new user whose answer is lost (the call waits past nubora's wait, then
// ends on the server), posted again as nubora posts it: the same call,
// sealed with a new pad, finds what the first stored. One user, whose
// password signs in.
TEST_F(AccountsServer, ANewUserWhoseAnswerWasLostIsStoredOnce)
{
    stopAtSteps({"agregar 4 clave"});
    Connection db;
    nubora::test::configure(db, OwnServer::withLogs().access(), OwnServer::database());
    db.setLogin(QString::fromLatin1(kProfile));
    db.setPassword(Secret(kProfilePassword));
    db.setReadTimeout(2);
    db.open();
    ASSERT_EQ(nubora::data::signInWithOwnAccount(db, QStringLiteral("contador"), Secret("Conta2026")),
              nubora::data::OwnSignIn::SignedIn);
    nubora::data::UsersTable tusers(db, QStringLiteral("tusers"));
    tusers.open();
    tusers.insert();
    tusers.fieldByName(QStringLiteral("usuario")).setAsString(QStringLiteral("perdido"));
    tusers.fieldByName(QStringLiteral("grupo")).setAsString(QStringLiteral("Vendedor"));
    tusers.fieldByName(QStringLiteral("password"))
        .setAsString(nubora::data::storedPassword(db, Secret("Perdida-2031")));
    {
        SqlConnection blocker = sql();
        blocker.exec("START TRANSACTION");
        blocker.exec("SELECT paso FROM nbt_pasos WHERE paso = 'agregar 4 clave' FOR UPDATE");
        std::thread release([&] {
            aCallWaits(blocker);
            std::this_thread::sleep_for(std::chrono::seconds(3));
            blocker.exec("COMMIT");
        });
        EXPECT_THROW(tusers.post(), nubora::Error);
        release.join();
    }
    EXPECT_TRUE(db.isLost());
    ASSERT_NO_THROW(tusers.post());
    EXPECT_EQ(sql().scalar("SELECT COUNT(*) FROM users WHERE usuario = 'perdido'"), "1");
    EXPECT_EQ(signInError("perdido", "Perdida-2031"), "");
    tusers.deleteRecord();
    OwnServer::withLogs().administer("DROP TRIGGER IF EXISTS nbt_own.nbt_parar");
}

// ---------------------------------------------------------------------------
// No crash leaves an account unlike its row.

// Each procedure stopped before each of its steps (a lock the test holds,
// which a trigger of the test's own makes the step's note in cuentas wait
// for), the server killed there and started again: once the server's own
// reconciliation has run, the account is in line with its row, or gone
// with it; one whose password a cut-short step may have left half set is
// locked. The same call sent again (nubora's after a lost answer) then
// finishes the work.
struct State {
    const char* group;    // of the users row, nullptr: no row
    bool locked;          // the account (there is one when there is a row)
    const char* password; // that signs in, nullptr: none
};

struct Cut {
    const char* procedure;
    const char* step; // the step it is stopped before
    State afterCrash;
    State afterRetry;
};

TEST_F(AccountsServer, ACrashAtAnyStepLeavesNoAccountUnlikeItsRow)
{
    const std::string before = "Antes-2031";
    const std::string after = "Despues-2031";
    const State none{nullptr, false, nullptr};
    const State added{"Admin", false, "Despues-2031"};
    const Cut cuts[] = {
        {"usuario_agregar", "agregar 1 cuenta", none, added},
        {"usuario_agregar", "agregar 2 papel", none, added},
        {"usuario_agregar", "agregar 3 fila", none, added},
        {"usuario_agregar", "agregar 4 clave", {"Admin", true, nullptr}, added},
        {"usuario_guardar", "guardar 1 fila", {"Vendedor", false, "Antes-2031"}, added},
        {"usuario_guardar", "guardar 2 papel", {"Admin", false, "Antes-2031"}, added},
        {"usuario_guardar", "guardar 3 clave", {"Admin", false, "Antes-2031"}, added},
        {"usuario_guardar", "guardar 4 sesiones", {"Admin", true, nullptr}, added},
        {"usuario_eliminar", "eliminar 1 bloqueo", {"Vendedor", true, nullptr}, none},
        {"usuario_eliminar", "eliminar 2 sesiones", {"Vendedor", true, nullptr}, none},
        {"usuario_eliminar", "eliminar 3 fila", {"Vendedor", true, nullptr}, none},
        {"usuario_eliminar", "eliminar 4 cuenta", none, none},
    };

    OwnServer& server = OwnServer::withLogs();
    std::vector<std::string> steps;
    for (const Cut& c : cuts)
        steps.emplace_back(c.step);
    stopAtSteps(steps);

    const auto state = [](State& s, std::string& role) {
        SqlConnection check = sql();
        auto group = valueOf(check, "SELECT grupo FROM users WHERE usuario = 'quebrado'");
        role = valueOf(check, "SELECT CONCAT_WS(' ', JSON_VALUE(Priv, '$.default_role'), (SELECT GROUP_CONCAT(Role) "
                              "FROM mysql.roles_mapping WHERE User = 'quebrado' AND Host = '%')) "
                              "FROM mysql.global_priv WHERE User = 'quebrado'")
                   .value_or("(no account)");
        s.locked = valueOf(check, "SELECT JSON_VALUE(Priv, '$.account_locked') IN ('1', 'true') "
                                  "FROM mysql.global_priv WHERE User = 'quebrado'") == std::optional<std::string>("1");
        return group;
    };
    const auto expect = [&](const State& wanted, const std::string& when) {
        State found{};
        std::string role;
        const auto group = state(found, role);
        EXPECT_EQ(group.value_or("(no row)"), wanted.group ? wanted.group : "(no row)") << when;
        EXPECT_EQ(role, wanted.group ? std::string(wanted.group) + " " + wanted.group : "(no account)")
            << when << ": the account's default role and roles";
        if (wanted.group) {
            EXPECT_EQ(found.locked, wanted.locked) << when << ": locked";
        }
        for (const std::string& password : {before, after}) {
            const bool opens = signInError("quebrado", password).empty();
            EXPECT_EQ(opens, wanted.password && password == wanted.password)
                << when << ": the password " << password << (opens ? " signs in" : " does not sign in");
        }
    };

    auto contador = session("contador", "Conta2026");
    for (const Cut& c : cuts) {
        SCOPED_TRACE(std::string(c.procedure) + " cut before " + c.step);
        // The user as the procedure finds it.
        {
            SqlConnection setup = sql();
            if (const auto id = valueOf(setup, "SELECT id FROM users WHERE usuario = 'quebrado'"))
                contador->execute("CALL usuario_eliminar(" + *id + ", 'quebrado')", QStringLiteral("prueba"));
            if (std::string(c.procedure) != "usuario_agregar")
                contador->execute("CALL usuario_agregar('quebrado', NULL, NULL, NULL, 'Vendedor', '" +
                                      accountKey(before) + "')",
                                  QStringLiteral("prueba"));
        }
        SqlConnection lookup = sql();
        const std::string id = valueOf(lookup, "SELECT id FROM users WHERE usuario = 'quebrado'").value_or("0");
        const std::string callText =
            std::string(c.procedure) == "usuario_agregar"
                ? "CALL usuario_agregar('quebrado', NULL, NULL, NULL, 'Admin', '" + accountKey(after) + "')"
            : std::string(c.procedure) == "usuario_guardar"
                ? "CALL usuario_guardar(" + id + ", NULL, NULL, NULL, 'Admin', '" + accountKey(after) + "')"
                : "CALL usuario_eliminar(" + id + ", 'quebrado')";

        // The step waits for the test's lock; the server dies there.
        {
            SqlConnection blocker = sql();
            blocker.exec("START TRANSACTION");
            blocker.exec(std::string("SELECT paso FROM nbt_pasos WHERE paso = '") + c.step + "' FOR UPDATE");
            auto caller = session("contador", "Conta2026");
            std::thread call([&] {
                try {
                    caller->execute(callText, QStringLiteral("prueba"));
                } catch (const nubora::Error&) {
                }
            });
            const bool waits = aCallWaits(blocker);
            server.kill();
            call.join();
            ASSERT_TRUE(waits) << "the call never reached the step";
        }
        server.start();
        ASSERT_TRUE(eventually(
            [] {
                return sql().scalar("SELECT COUNT(*) FROM cuentas WHERE paso IS NOT NULL") ==
                       std::optional<std::string>("0");
            },
            15))
            << "the server did not reconcile the account";
        expect(c.afterCrash, "after the crash");

        contador = session("contador", "Conta2026");
        contador->execute(callText, QStringLiteral("prueba"));
        expect(c.afterRetry, "after the same call again");
    }
    server.administer("DROP TRIGGER IF EXISTS nbt_own.nbt_parar");
}

} // namespace
