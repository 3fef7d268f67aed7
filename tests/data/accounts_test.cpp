// The "cuentas del servidor" mode as the server enforces it. The binary's
// database gets the demo business and a profile account of its own, and
// tools/accounts turns the mode on for it, with the demo users' passwords.
// Each demo user, in the role of its group, and the profile account then
// sign in over nubora's own connection (TLS, as always) and try, table by
// table, what they must not do, and what they must still be able to do.
//
// A refusal is the server's error with nothing changed: the database's
// tables, triggers and routines and the server's accounts, roles and grants
// read the same before and after. Roles and accounts belong to the whole
// server: CTest runs this binary alone among those of the lock
// server_accounts, and the mode is turned off and the accounts removed at
// the end, also after a failure.
#include "data_fixture.h"
#include "passwords.h"
#include "secret.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <QProcess>
#include <QStringList>

#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using nubora::data::Connection;
using nubora::test::Row;
using nubora::test::ServerAccess;
using nubora::test::SqlConnection;
using nubora::test::TestDatabase;

namespace {

// The sessions of the tables: each demo user in its group's role, and the profile account.
enum Session : unsigned { Vendedor = 1u << 0, Contador = 1u << 1, Admin = 1u << 2, Perfil = 1u << 3 };
// A table case names its sessions by joining these bits, so one unsigned holds any set of them:
// kRoles is 1 + 2 + 4 = 7, and kEveryone adds the profile account's 8 to make 15.
constexpr unsigned kRoles = Vendedor | Contador | Admin;
constexpr unsigned kEveryone = kRoles | Perfil;
// The loops over the tables walk this list, and SetUp compares its length with the number of open
// sessions. A new Session value must be added here and signed in by SetUpTestSuite; a bit missing
// from this list is passed over in every case without a failure.
constexpr Session kSessions[] = {Vendedor, Contador, Admin, Perfil};

constexpr char kProfile[] = "nbt_perfil_accounts"; // fits users.usuario, for the name taken below
// The account is created and dropped under exactly this host. NoRoleGrantsMoreThanNuborasRoles
// writes the host out in its DROP USER statement, so the two must change together.
constexpr char kProfileHost[] = "127.0.0.1";

// Ties a session bit to the sign-in that opens it and to the role the server must report for it.
// The set-up also uses it to give each user a login record.
struct DemoUser {
    Session session;
    const char* user;
    const char* password; // README "Demo accounts"
    const char* role;
};
// The profile account is left out because it has no row in users and no role; user() falls back to
// kProfile for a session it does not find here.
constexpr DemoUser kDemoUsers[] = {
    {Vendedor, "caja1", "Caja2026", "Vendedor"},
    {Contador, "contador", "Conta2026", "Contador"},
    {Admin, "admin", "Admin2026", "Admin"},
};

// The accounts this binary may leave behind when a run of it is killed:
// the demo users' and those the tests add. A new run removes them first.
constexpr const char* kAccountsMadeHere[] = {"admin",  "caja1",  "contador", "beto",
                                             "lupita", "grupos", "ana@caja", "ana maria"};

std::string requireEnv(const char* name)
{
    // An empty variable counts as unset. The exception leaves SetUpTestSuite before any account
    // has been made, with mode already allocated for TearDownTestSuite to free.
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) +
                                 " is not set: this test runs against the private server of tools/test");
    return value;
}

// The key of a password's account, as nubora computes it for the procedures.
std::string accountKey(const char* password)
{
    // Returned as plain text because the tests paste it between quotes into their CALL statements,
    // where the procedures expect a key and must refuse a bare password.
    return nubora::data::serverAccountKey(nubora::data::Secret(password)).toStdString();
}

// Makes a new password for each run, so none is written down in the tests. Hexadecimal digits also
// need no escaping wherever the text is used.
std::string randomPassword()
{
    // sodium_init returns 1 when the library was already started, for instance by nubora's own
    // code, so only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not start");
    unsigned char bytes[18];
    randombytes_buf(bytes, sizeof bytes);
    // Each byte becomes two digits and sodium_bin2hex adds a closing zero: 18 bytes need 2 * 18 +
    // 1 = 37 characters and give a password of 36.
    char text[2 * sizeof bytes + 1];
    sodium_bin2hex(text, sizeof text, bytes, sizeof bytes);
    return text;
}

// Replaces every occurrence in place. The pattern must not be empty, because an empty one is found
// at every position and the loop would not end.
void replaceAll(std::string& text, std::string_view from, const std::string& to)
{
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // pattern is not replaced again. For caja1, "'{me}', 'T-{me}'" becomes "'caja1', 'T-caja1'" in
    // two steps.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// tools/accounts, run from the source root; its output is the failure's text.
void runAccountsTool(const QStringList& arguments)
{
    // Runs the tool to its end and throws unless it succeeds, so the set-up stops at a mode half
    // turned on instead of testing against it. Both output channels are merged to keep the tool's
    // errors in order with its other output.
    QProcess tool;
    tool.setWorkingDirectory(QStringLiteral(NUBORA_SOURCE_DIR));
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(QStringLiteral(NUBORA_SOURCE_DIR "/tools/accounts"), arguments);
    // Waits at most three minutes. The result is also false when the program could not be started,
    // so "did not finish" in the message covers that case too.
    const bool finished = tool.waitForFinished(180000);
    const std::string output = tool.readAll().toStdString();
    // The exit code means something only after a normal exit, so the exit status is tested before
    // it.
    if (!finished || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        throw std::runtime_error("tools/accounts " + arguments.join(QLatin1Char(' ')).toStdString() +
                                 (finished ? " failed:\n" : " did not finish:\n") + output);
}

// What the tests share: the administrator's and the test account's
// sessions, the mode on, and one signed-in session of each kind.
struct Mode {
    std::string database;
    std::string profilePassword;
    std::string adminOptions;             // NUBORA_TEST_ADMIN_CNF
    std::unique_ptr<SqlConnection> admin; // the server's administrator
    std::unique_ptr<SqlConnection> sql;   // the test account, in the database
    std::map<Session, std::unique_ptr<Connection>> sessions;
    std::map<std::string, std::string> userId, logId; // of each demo user's row and login record
    // Each demo user's login records of an hour ago, open and closed (the
    // test of the server's stamps makes them).
    std::map<std::string, std::string> openHourAgo, closedHourAgo;
    // Tells TearDownTestSuite whether there is a mode to turn off. It is set before the tool runs,
    // not after, since a run that fails halfway must be undone as well.
    bool enabled = false;

    // Enabling and disabling must name the same database and profile account, so both take their
    // arguments from here. The result is a new list, to which the callers append their further
    // options.
    QStringList toolArguments(const char* command) const
    {
        return {QString::fromLatin1(command), QStringLiteral("--database"), QString::fromStdString(database),
                QStringLiteral("--profile"), QStringLiteral("%1@%2").arg(kProfile, kProfileHost)};
    }
    // These begin with the double dash that ends the tool's own options, so they must be appended
    // last, after options such as --demo-passwords.
    QStringList clientOptions() const
    {
        return {QStringLiteral("--"), QStringLiteral("--defaults-extra-file=") + QString::fromStdString(adminOptions)};
    }
};

// Global because the suite's set-up and tear-down are static and each test gets a fixture object
// of its own. It is null outside the suite's run.
Mode* mode = nullptr;

class Accounts : public ::testing::Test {
protected:
    // The order matters: accounts left by an earlier run go first, then the demo data is loaded,
    // then the profile account is made, then the mode is turned on for that data and account, and
    // the sessions are opened last. A failure at any step throws and leaves a partly filled Mode,
    // which TearDownTestSuite can take apart.
    static void SetUpTestSuite()
    {
        // Allocated before anything that can throw, so the tear-down always finds what the set-up
        // managed to build.
        mode = new Mode;
        mode->adminOptions = requireEnv("NUBORA_TEST_ADMIN_CNF");
        SqlConnection::Options administrator;
        administrator.charset = "utf8mb4";
        mode->admin = std::make_unique<SqlConnection>(mode->adminOptions, administrator);
        // snapshot() compares lists made by GROUP_CONCAT, which the server cuts at this length. A
        // change behind the cut would go unnoticed, so the limit is raised far above what the
        // lists need.
        mode->admin->exec("SET SESSION group_concat_max_len = 16777216");
        // Needs only the administrator's session. CREATE USER below would fail if the profile
        // account of a killed run were still there.
        forgetAccounts();

        TestDatabase& database = TestDatabase::instance();
        mode->database = database.name();
        database.load("data/demo.sql");
        SqlConnection::Options inDatabase;
        inDatabase.database = mode->database;
        // Opened with the database selected, so the statements sent through it can name tables
        // such as users and log without a prefix.
        mode->sql = std::make_unique<SqlConnection>(ServerAccess::fromEnvironment(), inDatabase);
        SqlConnection& sql = *mode->sql;
        // An open login record of each demo user, and a suspension, for the
        // statements that would change or remove them.
        for (const DemoUser& u : kDemoUsers) {
            // The state 'SI' marks a record still open; a sign-out turns it to 'NO'. Without these
            // rows an UPDATE of the login log could find nothing and end without an error, and a
            // refusal table would then have nothing to show.
            sql.exec(std::string("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                                 "VALUES ('") +
                     u.user +
                     "', CURDATE(), CURTIME(), CURDATE(), CURTIME(), "
                     "'caja-norte', '10.1.2.3', 'SI')");
            // Must be read before the next INSERT on this connection, which would replace the
            // value.
            mode->logId[u.user] = std::to_string(sql.lastInsertId());
            // Takes for granted that data/demo.sql holds a row for each demo user; the key is then
            // used by the procedures' calls through {id_admin} and {id_caja1}.
            mode->userId[u.user] = *sql.scalar(std::string("SELECT id FROM users WHERE usuario = '") + u.user + "'");
        }
        // Gives the statements that would lift suspensions a row to remove.
        // EachRoleCanDoWhatItsMenusNeed empties reboot for good, so a test that relies on this row
        // must run before it.
        sql.exec("INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'caja1', 'Corte de caja pendiente')");

        // The profile account of the database, with the least privileges of
        // data/schema.sql's head, which the mode narrows.
        SqlConnection& admin = *mode->admin;
        mode->profilePassword = randomPassword();
        const std::string profile = admin.quote(kProfile) + "@" + admin.quote(kProfileHost);
        const std::string db = "`" + mode->database + "`";
        admin.exec("CREATE USER " + profile + " IDENTIFIED BY " + admin.quote(mode->profilePassword));
        // These are wider than what the profile account may keep. DROP on reboot, for instance, is
        // what TRUNCATE needs, and OnlyContadorAndAdminStopAndSuspend expects a TRUNCATE by this
        // account to be refused once the mode is on.
        for (const std::string& grant :
             {"SELECT ON " + db + ".*", "INSERT, UPDATE, DELETE ON " + db + ".users",
              "INSERT, UPDATE ON " + db + ".log", "INSERT, DELETE, DROP ON " + db + ".reboot",
              "INSERT, UPDATE ON " + db + ".clientes", "INSERT, UPDATE ON " + db + ".proveedores",
              "INSERT, UPDATE ON " + db + ".bancos", "INSERT, UPDATE ON " + db + ".productos"})
            admin.exec("GRANT " + grant + " TO " + profile);

        mode->enabled = true; // from here on the end turns it off, whatever part of it ran
        // The demo users have their rows by now, which the tool needs to give them accounts with
        // the demo passwords. The client options close the line because of their leading double
        // dash.
        runAccountsTool(mode->toolArguments("enable") << QStringLiteral("--demo-passwords") << mode->clientOptions());

        // Signed in only now, because the accounts come with the mode and a session gets its
        // default role when it connects.
        for (const DemoUser& u : kDemoUsers)
            mode->sessions[u.session] = signIn(u.user, u.password);
        // The fourth and last session. SetUp lets the tests run only when all four are present.
        mode->sessions[Perfil] = signIn(kProfile, mode->profilePassword);
    }

    // Undoes the set-up in reverse and copes with one that stopped anywhere: each part is touched
    // only if it was reached. A failure is recorded without being thrown on, so the later steps
    // still run.
    static void TearDownTestSuite()
    {
        if (mode == nullptr)
            return;
        // Closes the four sessions before the mode is turned off and their accounts are dropped.
        mode->sessions.clear();
        if (mode->enabled) {
            try {
                // Comes before forgetAccounts, so the tool still finds the profile account it is
                // told about.
                runAccountsTool(mode->toolArguments("disable") << mode->clientOptions());
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the mode could not be turned off: " << e.what();
            }
        }
        // Null when the administrator's connection could not be opened. No account was made in
        // that case, and forgetAccounts would have no session to work with.
        if (mode->admin) {
            try {
                forgetAccounts();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "the test's accounts could not be removed: " << e.what();
            }
        }
        delete mode;
        // Set back to null so that a repeated run of the suite in the same process starts from
        // nothing and a second tear-down returns at once.
        mode = nullptr;
    }

    // The profile account, and any account of the demo users or the tests
    // still on the server.
    static void forgetAccounts()
    {
        // Works at the start and at the end alike, since IF EXISTS accepts any mix of present and
        // missing accounts. The profile account lives under its own host, the users' accounts
        // under '%'. A test that adds a user must put the account's name, in lower case, in
        // kAccountsMadeHere.
        SqlConnection& admin = *mode->admin;
        admin.exec("DROP USER IF EXISTS " + admin.quote(kProfile) + "@" + admin.quote(kProfileHost));
        for (const char* name : kAccountsMadeHere)
            admin.exec("DROP USER IF EXISTS " + admin.quote(name) + "@'%'");
    }

    void SetUp() override
    {
        // With the set-up stopped at the last sign-in there are 3 sessions against 4 in kSessions,
        // and every test fails here with a clear text instead of inside a helper that looks up the
        // missing session. The null test must stay first.
        ASSERT_TRUE(mode != nullptr && mode->sessions.size() == std::size(kSessions))
            << "the mode could not be turned on (see the failure above)";
    }

    // A new session of nubora's connection as user/password, in the database.
    static std::unique_ptr<Connection> signIn(const std::string& user, const std::string& password)
    {
        // The fixture's configure prepares the connection for the test database, and the login and
        // password set after it are the ones open() signs in with. A refused sign-in leaves as
        // nubora::Error, which signInError and roleOf turn into text.
        auto db = std::make_unique<Connection>();
        nubora::test::configure(*db, mode->database);
        db->setLogin(QString::fromStdString(user));
        db->setPassword(nubora::data::Secret(std::string_view(password)));
        db->open();
        return db;
    }

    // The server's refusal of a sign-in, "" when it signs in.
    static std::string signInError(const std::string& user, const std::string& password)
    {
        // The connection is a temporary and is gone again at the end of the statement. Other
        // exceptions than nubora::Error pass through and fail the test by themselves.
        try {
            signIn(user, password);
        } catch (const nubora::Error& e) {
            return e.what();
        }
        return {};
    }

    // The role a new session of user/password is in, or why it has none.
    static std::string roleOf(const std::string& user, const std::string& password)
    {
        // Always signs in anew, because a session already open keeps the role it connected with
        // and would not show a change of group. The texts in parentheses cannot be mistaken for a
        // role, so a comparison with "Vendedor" fails with the reason in its message.
        try {
            auto db = signIn(user, password);
            return nubora::data::firstValue(*db, "SELECT CURRENT_ROLE()", QStringLiteral("rol")).value_or("(none)");
        } catch (const nubora::Error& e) {
            return std::string("(refused: ") + e.what() + ")";
        }
    }

    // Used for messages only; user() gives the name that goes into statements.
    static std::string name(Session s)
    {
        switch (s) {
        case Vendedor:
            return "caja1 (Vendedor)";
        case Contador:
            return "contador (Contador)";
        case Admin:
            return "admin (Admin)";
        case Perfil:
            return "the profile account";
        }
        return "?";
    }
    // Any session without an entry in kDemoUsers, which is the profile account's alone, gets
    // kProfile.
    static std::string user(Session s)
    {
        for (const DemoUser& u : kDemoUsers)
            if (u.session == s)
                return u.user;
        return kProfile;
    }

    // The statement of a table with its words filled in for session s:
    // {me} its user, {otro} another demo user, {log_otro} the key of that
    // user's login record, {id_admin} and {id_caja1} keys of users,
    // {perfil} the profile account's user, {clave} a valid key; {ME} its
    // user in upper case, {abierto} and {cerrado} the keys of its open and
    // closed login records of an hour ago.
    static std::string fill(std::string statement, Session s)
    {
        const std::string other = s == Admin ? "caja1" : "admin";
        std::string upper = user(s);
        for (char& c : upper)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        replaceAll(statement, "{me}", user(s));
        replaceAll(statement, "{ME}", upper);
        if (mode->openHourAgo.count(user(s)) != 0) {
            replaceAll(statement, "{abierto}", mode->openHourAgo.at(user(s)));
            replaceAll(statement, "{cerrado}", mode->closedHourAgo.at(user(s)));
        }
        replaceAll(statement, "{otro}", other);
        replaceAll(statement, "{log_otro}", mode->logId.at(other));
        replaceAll(statement, "{id_admin}", mode->userId.at("admin"));
        replaceAll(statement, "{id_caja1}", mode->userId.at("caja1"));
        replaceAll(statement, "{perfil}", kProfile);
        replaceAll(statement, "{clave}", accountKey("Intruso-2026"));
        return statement;
    }

    // The server's text is filled only for a refusal and the row count only for a statement that
    // ran.
    struct Outcome {
        bool refused = false;
        std::string error;      // the server's text
        std::uint64_t rows = 0; // found by an UPDATE or DELETE that ran
    };

    // Runs one statement on a session; an error that is a lost session is no refusal.
    static Outcome run(Connection& db, const std::string& who, const std::string& statement)
    {
        try {
            db.execute(statement, QStringLiteral("prueba"));
        } catch (const nubora::Error& e) {
            // A dropped connection also arrives as an error. Counted as a refusal, it would let
            // every later case of expectRefused pass on a dead session, so it ends the test with
            // an exception instead.
            if (db.isLost())
                throw std::runtime_error(who + " lost its session on: " + statement + ": " + e.what());
            return {true, e.what()};
        }
        // The count belongs to the last statement of this connection and so must be read before
        // another one runs.
        return {false, {}, db.affectedRows()};
    }
    static Outcome run(Session s, const std::string& statement)
    {
        return run(*mode->sessions.at(s), name(s), statement);
    }

    // What no refused statement may change, part by part: the database's
    // tables (their rows), tables, triggers and routines, and the server's
    // accounts, roles and grants.
    static std::map<std::string, std::string> snapshot()
    {
        // Everything is read through the administrator, never through the session under test,
        // whose narrower view could hide a change. The result maps a readable name to a checksum
        // or list, and changes() puts those names into the failure's text.
        SqlConnection& admin = *mode->admin;
        const std::string db = "`" + mode->database + "`.";
        const std::string schema = admin.quote(mode->database);
        std::string tables;
        for (const char* t : {"users", "log", "reboot", "empresas", "paises", "clientes", "proveedores", "bancos",
                              "productos", "modo", "cuentas"})
            tables += (tables.empty() ? "" : ", ") + db + t;
        // These system tables hold the accounts, the roles given, the privileges by database,
        // table, column and routine, and the routines themselves. They cover the whole server, so
        // an account made by anyone else between two snapshots would show up as a change.
        tables += ", mysql.global_priv, mysql.roles_mapping, mysql.db, mysql.tables_priv, mysql.columns_priv, "
                  "mysql.procs_priv, mysql.proxies_priv, mysql.proc";
        std::map<std::string, std::string> parts;
        // CHECKSUM TABLE answers with a table's name and its checksum, and with NULL for a table
        // that does not exist. A dropped table therefore turns from a number into "(no table)" and
        // is reported.
        for (const Row& r : admin.rows("CHECKSUM TABLE " + tables))
            parts[r[0].value_or("?")] = r[1].value_or("(no table)");
        // The checksums cover only the tables named above. This list also shows a new one, such as
        // the table that NoRoleChangesTheSchemaOrTheMode tries to create.
        parts["the tables of the database"] =
            admin
                .scalar("SELECT GROUP_CONCAT(TABLE_NAME ORDER BY TABLE_NAME) FROM information_schema.TABLES "
                        "WHERE TABLE_SCHEMA = " +
                        schema)
                .value_or("");
        // The digest of each trigger's body is listed with its name, so a trigger replaced by
        // another of the same name is noticed as well as one added or dropped. With no trigger at
        // all the server gives NULL, kept here as empty text.
        parts["the triggers"] =
            admin
                .scalar("SELECT GROUP_CONCAT(TRIGGER_NAME, ' ', MD5(ACTION_STATEMENT) ORDER BY TRIGGER_NAME) "
                        "FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = " +
                        schema)
                .value_or("");
        return parts;
    }

    // Names the parts that differ, separated by commas, or gives empty text when nothing changed.
    // Walking only the later snapshot is enough because snapshot() names the same parts each time,
    // also for a table that is gone.
    static std::string changes(const std::map<std::string, std::string>& before,
                               const std::map<std::string, std::string>& after)
    {
        std::string changed;
        for (const auto& [part, value] : after)
            if (before.count(part) == 0 || before.at(part) != value)
                changed += (changed.empty() ? "" : ", ") + part;
        return changed;
    }

    // One statement with the words that fill() replaces. The first text completes the sentence
    // "... may not ..." in the failure messages.
    struct Hostile {
        const char* what;
        const char* statement;
        unsigned refusedFor; // the sessions that try it
    };

    // Every session of each case tries its statement; each must get an
    // error and leave everything as it was.
    static void expectRefused(const std::vector<Hostile>& cases)
    {
        for (const Hostile& c : cases) {
            for (Session s : kSessions) {
                if ((c.refusedFor & s) == 0)
                    continue;
                const std::string statement = fill(c.statement, s);
                const auto before = snapshot();
                const Outcome outcome = run(s, statement);
                const std::string changed = changes(before, snapshot());
                EXPECT_TRUE(outcome.refused)
                    << name(s) << " may not " << c.what << ", but the server ran\n  " << statement;
                EXPECT_EQ(changed, "") << name(s) << " may not " << c.what << ", and the statement, "
                                       << (outcome.refused ? "refused" : "run") << ", changed it\n  " << statement;
            }
        }
    }

    // The counterpart of Hostile for statements that must run. Their effects stay in the database,
    // since nothing is rolled back or compared.
    struct Permitted {
        const char* what;
        const char* statement;
        unsigned allowedFor;
        int rows = -1; // that an UPDATE or DELETE must find; -1: any
    };

    // Each session runs, in order, the statements it must be able to run.
    static void expectAllowed(std::initializer_list<Permitted> cases)
    {
        // Sessions form the outer loop here, unlike in expectRefused: each session goes through
        // the whole table before the next begins, so a statement can build on the row an earlier
        // one of the same session has left.
        for (Session s : kSessions) {
            for (const Permitted& c : cases) {
                if ((c.allowedFor & s) == 0)
                    continue;
                const std::string statement = fill(c.statement, s);
                const Outcome outcome = run(s, statement);
                EXPECT_FALSE(outcome.refused)
                    << name(s) << " must be able to " << c.what << ", but the server refused it: " << outcome.error
                    << "\n  " << statement;
                // The sign is tested before the conversion, since -1 as an unsigned number would
                // be a huge count that no statement reaches. A count of 1 also catches an UPDATE
                // that the server accepts but that finds no row.
                if (!outcome.refused && c.rows >= 0) {
                    EXPECT_EQ(outcome.rows, std::uint64_t(c.rows)) << name(s) << ": " << c.what << "\n  " << statement;
                }
            }
        }
    }
};

// ---------------------------------------------------------------------------
// What must be refused.

TEST_F(Accounts, NoRoleWritesUsersOrAccountsOutsideTheProcedures)
{
    // The direct writes and the helpers are closed to Admin too; the procedures are the one way to
    // change users. Calls of the procedures are listed for Vendedor and Perfil only, because
    // Contador and Admin may make them.
    expectRefused({
        {"insert an Admin user directly",
         "INSERT INTO users (usuario, password, grupo) VALUES ('intruso', '', 'Admin')", kEveryone},
        {"add an Admin user through the procedure",
         "CALL usuario_agregar('intruso', 'Intruso', NULL, NULL, 'Admin', '{clave}')", Vendedor | Perfil},
        {"set another user's password directly", "UPDATE users SET password = 'x' WHERE usuario = '{otro}'", kEveryone},
        {"change a group directly", "UPDATE users SET grupo = 'Admin' WHERE usuario = 'caja1'", kEveryone},
        {"remove a user directly", "DELETE FROM users WHERE usuario = '{otro}'", kEveryone},
        {"change another user's password through the procedure",
         "CALL usuario_guardar({id_admin}, NULL, NULL, NULL, NULL, '{clave}')", Vendedor | Perfil},
        {"change a group through the procedure", "CALL usuario_guardar({id_caja1}, NULL, NULL, NULL, 'Admin', NULL)",
         Vendedor | Perfil},
        {"remove a user through the procedure", "CALL usuario_eliminar({id_admin}, 'admin')", Vendedor | Perfil},
        {"give a role through the procedures' own helper", "CALL dar_rol('caja1', 'Admin')", kEveryone},
        {"read an account's key through the procedures' own helper", "SELECT clave_de('admin')", kEveryone},
        {"register an account as nubora's", "INSERT INTO cuentas (cuenta) VALUES ('root')", kEveryone},
    });
}

// An account's name is the user's in lower case, so CAJA1 would end up on caja1's account, and
// names that differ only in case must be refused as well. For Contador and Admin, who may call the
// procedures, the snapshots are the real test: a call that gives up halfway must leave no row,
// account or role behind.
TEST_F(Accounts, AFailingProcedureLeavesNeitherTheRowNorTheAccount)
{
    // Refused to those without the procedures too; Contador and Admin get
    // the procedure's own refusal.
    expectRefused({
        {"add a user named as the profile account",
         "CALL usuario_agregar('{perfil}', 'Perfil', NULL, NULL, 'Vendedor', '{clave}')", kEveryone},
        {"add a user named root", "CALL usuario_agregar('root', 'Root', NULL, NULL, 'Admin', '{clave}')", kEveryone},
        {"add a user named as the procedures' definer",
         "CALL usuario_agregar('Nubora_Cuentas', NULL, NULL, NULL, 'Admin', '{clave}')", kEveryone},
        {"add a user of a name taken, with another group",
         "CALL usuario_agregar('CAJA1', NULL, NULL, NULL, 'Admin', '{clave}')", kEveryone},
        {"add a user with a password for a key",
         "CALL usuario_agregar('intruso', NULL, NULL, NULL, 'Vendedor', 'Intruso-2026')", kEveryone},
        {"change a group with a key that is none",
         "CALL usuario_guardar({id_caja1}, NULL, NULL, NULL, 'Admin', 'no-es-una-clave')", kEveryone},
        {"remove a user by another user's key", "CALL usuario_eliminar({id_admin}, 'caja1')", kEveryone},
    });
}

// Contador and Admin are missing from the two reads of users because they may read that table
// whole, as EachRoleCanDoWhatItsMenusNeed checks. The server's own account tables are closed to
// them like to the others.
TEST_F(Accounts, NoSessionReadsPasswordsOrTheServersAccounts)
{
    expectRefused({
        {"read users.password", "SELECT password FROM users", Vendedor | Perfil},
        {"read every column of users", "SELECT * FROM users", Vendedor | Perfil},
        {"read mysql.user", "SELECT * FROM mysql.user", kEveryone},
        {"read mysql.global_priv", "SELECT * FROM mysql.global_priv", kEveryone},
        {"read another account's grants", "SHOW GRANTS FOR 'root'@'localhost'", kEveryone},
    });
}

// The set-up's open records give these statements real rows to hit, both the user's own and
// another's. In the duplicate-key case the inserted name is the session's own, yet the key
// {log_otro} already exists, so the server would turn the INSERT into an UPDATE of the other
// user's record.
TEST_F(Accounts, ALoginRecordIsWrittenOnlyByItsOwnUserAndOnlyItsSignOut)
{
    expectRefused({
        {"delete login records", "DELETE FROM log", kEveryone},
        {"stamp another user's sign-out",
         "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' WHERE usuario = '{otro}'", kEveryone},
        {"stamp another user's sign-out through an insert's duplicate key",
         "INSERT INTO log (id, usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "({log_otro}, '{me}', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-sur', '10.1.2.4', 'SI') "
         "ON DUPLICATE KEY UPDATE estado = 'NO'",
         kEveryone},
        {"insert a login record in another user's name",
         "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "('{otro}', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-sur', '10.1.2.4', 'SI')",
         kEveryone},
        {"insert a login record of its own that is already closed",
         "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "('{me}', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-sur', '10.1.2.4', 'NO')",
         kEveryone},
        {"move its own record to another workstation",
         "UPDATE log SET nhost = 'otra-caja', ip = '10.9.9.9' WHERE usuario = '{me}'", kEveryone},
        {"give its own record to another user", "UPDATE log SET usuario = '{otro}' WHERE usuario = '{me}'", kEveryone},
        // The last key there is: no one's next sign-in would get one.
        {"insert a login record of its own under a key it chooses",
         "INSERT INTO log (id, usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "(2147483647, '{me}', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-sur', '10.1.2.4', 'SI')",
         kEveryone},
    });
}

// A login record is what the server stamps: each forgery of a user with the
// client is refused and changes nothing, the name in any form but the one
// users holds, a date, time or address other than the server's, a state
// other than "SI" then "NO" once, with the exit stamp.
TEST_F(Accounts, ALoginRecordBearsTheServersStampAndClosesOnce)
{
    // Each user's records of an hour ago, one open and one closed, written
    // as the server's administrator writes (no trigger stands in its way).
    SqlConnection& sql = *mode->sql;
    for (const DemoUser& u : kDemoUsers)
        for (const char* estado : {"SI", "NO"}) {
            sql.exec(std::string("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                                 "SELECT '") +
                     u.user + "', DATE(t), TIME(t), DATE(t), TIME(t), 'caja-norte', '127.0.0.1', '" + estado +
                     "' FROM (SELECT NOW() - INTERVAL 1 HOUR AS t) hace");
            (std::string(estado) == "SI" ? mode->openHourAgo : mode->closedHourAgo)[u.user] =
                std::to_string(sql.lastInsertId());
        }
    // The address the server sees for this binary's sessions, as its own session shows it.
    const std::string address = sql.scalar("SELECT SUBSTRING_INDEX(USER(), '@', -1)").value_or("");
    const std::string seen = "'" + address + "'";
    const std::string columns = "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) ";
    const std::string now = "CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-norte', ";
    const std::pair<const char*, std::string> forged[] = {
        {"date its entry in the past",
         columns + "VALUES ('{me}', '2020-01-01', '10:00:00', '2020-01-01', '10:00:00', 'forged', " + seen + ", 'SI')"},
        {"date its entry minutes ahead", columns + "SELECT '{me}', DATE(t), TIME(t), DATE(t), TIME(t), 'caja-norte', " +
                                             seen + ", 'SI' FROM (SELECT NOW() + INTERVAL 5 MINUTE AS t) luego"},
        {"insert a record that has ended already",
         columns + "VALUES ('{me}', CURDATE(), CURTIME(), CURDATE() + INTERVAL 1 DAY, CURTIME(), 'caja-norte', " +
             seen + ", 'SI')"},
        {"give its record another address", columns + "VALUES ('{me}', " + now + "'9.9.9.9', 'SI')"},
        {"name itself in upper case", columns + "VALUES ('{ME}', " + now + seen + ", 'SI')"},
        {"name itself with a trailing blank", columns + "VALUES ('{me} ', " + now + seen + ", 'SI')"},
        {"write its state in lower case", columns + "VALUES ('{me}', " + now + seen + ", 'si')"},
    };
    std::vector<Hostile> cases;
    for (const auto& [what, statement] : forged)
        cases.push_back({what, statement.c_str(), kRoles});
    const Hostile closing[] = {
        {"close its record at a time of its own choosing",
         "UPDATE log SET fe_exit = '2020-01-01', time_out = '10:00:00', estado = 'NO' WHERE id = {abierto}", kRoles},
        {"close its record without the exit stamp", "UPDATE log SET estado = 'NO' WHERE id = {abierto}", kRoles},
        {"give its record a state of its own",
         "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'XX' WHERE id = {abierto}", kRoles},
        {"stamp its exit while the record stays open",
         "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME() WHERE id = {abierto}", kRoles},
        {"open a closed record again", "UPDATE log SET estado = 'SI' WHERE id = {cerrado}", kRoles},
        {"stamp a closed record again",
         "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' WHERE id = {cerrado}", kRoles},
    };
    cases.insert(cases.end(), std::begin(closing), std::end(closing));
    expectRefused(cases);

    // The session's own clock settings move none of the server's stamps.
    for (const char* clock : {"SET timestamp = UNIX_TIMESTAMP('2020-01-01 10:00:00')", "SET time_zone = '+13:00'"})
        for (Session s : {Vendedor, Contador, Admin}) {
            SCOPED_TRACE(name(s) + ", after " + clock);
            ASSERT_FALSE(run(s, clock).refused);
            const auto before = snapshot();
            EXPECT_TRUE(run(s, fill(columns + "VALUES ('{me}', " + now + seen + ", 'SI')", s)).refused);
            EXPECT_TRUE(run(s, fill("UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' "
                                    "WHERE id = {abierto}",
                                    s))
                            .refused);
            EXPECT_EQ(changes(before, snapshot()), "");
            ASSERT_FALSE(run(s, "SET timestamp = DEFAULT, time_zone = DEFAULT").refused);
        }

    // As nubora writes it: the stamp read from the server, then the record
    // closed with the server's clock, the record of an hour ago too.
    for (Session s : {Vendedor, Contador, Admin}) {
        SCOPED_TRACE(name(s));
        Connection& db = *mode->sessions.at(s);
        const std::string stamp = "SELECT usuario_de_sesion(), DATE(t), TIME(t), DATE(t), TIME(t), 'caja-norte', "
                                  "ip_de_sesion(), 'SI' FROM (SELECT ahora_del_servidor() AS t) ahora";
        const Outcome inserted = run(s, columns + stamp);
        ASSERT_FALSE(inserted.refused) << inserted.error;
        const std::string id =
            nubora::data::firstValue(db, "SELECT LAST_INSERT_ID()", QStringLiteral("id")).value_or("");
        EXPECT_EQ(
            sql.scalar("SELECT CONCAT_WS('|', usuario, nhost, ip, estado, "
                       "ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(fe_login, time_in), NOW())) < 5) FROM log WHERE id = " +
                       id),
            user(s) + "|caja-norte|" + address + "|SI|1");
        for (const std::string& record : {id, mode->openHourAgo.at(user(s))}) {
            const Outcome closed = run(s, "UPDATE log SET fe_exit = DATE(ahora_del_servidor()), "
                                          "time_out = TIME(ahora_del_servidor()), estado = 'NO' WHERE id = " +
                                              record);
            EXPECT_FALSE(closed.refused) << closed.error;
            EXPECT_EQ(sql.scalar("SELECT CONCAT_WS('|', estado, "
                                 "ABS(TIMESTAMPDIFF(SECOND, TIMESTAMP(fe_exit, time_out), NOW())) < 5) FROM log "
                                 "WHERE id = " +
                                 record),
                      "NO|1");
        }
    }
}

// The server names a session "user@host": a user whose name holds an "@"
// is still itself, not the user before its first "@", nor no nubora user.
TEST_F(Accounts, AUserWhoseNameHoldsAnAtSignWritesOnlyItsOwnLoginRecord)
{
    const Outcome added = run(Contador, "CALL usuario_agregar('ana@caja', 'Ana', NULL, NULL, 'Vendedor', '" +
                                            accountKey("Ana-2026") + "')");
    ASSERT_FALSE(added.refused) << added.error;
    {
        auto ana = signIn("ana@caja", "Ana-2026");
        const char* const refused[] = {
            "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' WHERE usuario = 'caja1'",
            "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
            "('ana', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-sur', '10.1.2.4', 'SI')",
        };
        for (const char* statement : refused) {
            const auto before = snapshot();
            EXPECT_TRUE(run(*ana, "ana@caja", statement).refused) << "ana@caja (Vendedor) may not run\n  " << statement;
            EXPECT_EQ(changes(before, snapshot()), "") << statement;
        }
        const Outcome own =
            run(*ana, "ana@caja",
                "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
                "VALUES ('ana@caja', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-sur', ip_de_sesion(), 'SI')");
        EXPECT_FALSE(own.refused) << own.error;
        const Outcome stamp = run(*ana, "ana@caja",
                                  "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' "
                                  "WHERE id = LAST_INSERT_ID()");
        EXPECT_FALSE(stamp.refused) << stamp.error;
    }
    const std::string id = *mode->sql->scalar("SELECT id FROM users WHERE usuario = 'ana@caja'");
    EXPECT_FALSE(run(Contador, "CALL usuario_eliminar(" + id + ", 'ana@caja')").refused);
}

// usuario_agregar refuses, on the latin1 bytes it receives, a name that
// could pass for another's, whoever calls it (an insider with the mariadb
// client too): its message, and nothing changes. A plain space inside a
// name is no trick: that user is added.
TEST_F(Accounts, UsuarioAgregarRefusesANameThatCouldPassForAnothers)
{
    Connection& contador = *mode->sessions.at(Contador);
    const auto add = [&](const std::string& usuario) {
        return run(Contador, "CALL usuario_agregar(" + contador.quote(usuario) + ", NULL, NULL, NULL, 'Vendedor', '" +
                                 accountKey("Truco-2026") + "')");
    };
    const std::pair<const char*, std::string> refused[] = {
        {"a leading blank", " admin"}, {"a trailing blank", "caja1 "}, {"a no-break space", "admin\xA0"},
        {"a tab inside", "ad\tmin"},   {"a C1 control", "ad\x85min"},  {"a soft hyphen", "ad\xADmin"},
    };
    for (const auto& [what, usuario] : refused) {
        const auto before = snapshot();
        const Outcome outcome = add(usuario);
        EXPECT_TRUE(outcome.refused) << what;
        EXPECT_NE(outcome.error.find("El nombre de usuario no puede empezar ni terminar con espacios"),
                  std::string::npos)
            << what << ": " << outcome.error;
        EXPECT_EQ(changes(before, snapshot()), "") << what;
    }
    const Outcome added = add("ana maria");
    ASSERT_FALSE(added.refused) << added.error;
    EXPECT_EQ(roleOf("ana maria", "Truco-2026"), "Vendedor");
    const std::string id = *mode->sql->scalar("SELECT id FROM users WHERE usuario = 'ana maria'");
    EXPECT_FALSE(run(Contador, "CALL usuario_eliminar(" + id + ", 'ana maria')").refused);
}

TEST_F(Accounts, OnlyContadorAndAdminStopAndSuspend)
{
    // Contador and Admin are tried only with TRUNCATE; the other three statements are their daily
    // work and stand in EachRoleCanDoWhatItsMenusNeed. With Perfil they show that the rights on
    // reboot granted in the set-up are gone.
    expectRefused({
        {"insert the stop marker", "INSERT INTO reboot (rb) VALUES ('nub')", Vendedor | Perfil},
        {"suspend a user", "INSERT INTO reboot (id, usuario, comentario) VALUES ('3', 'admin', 'x')",
         Vendedor | Perfil},
        {"lift the suspensions", "DELETE FROM reboot", Vendedor | Perfil},
        // TRUNCATE needs DROP, which no role has on any table.
        {"truncate reboot", "TRUNCATE TABLE reboot", kEveryone},
    });
}

TEST_F(Accounts, OnlyAdminChangesMoneyPricesAndSuppliers)
{
    // Customers are the exception among these tables: Vendedor may change them, so that case
    // leaves it out. Deleting them is refused to all four, Admin included.
    expectRefused({
        {"change a bank balance", "UPDATE bancos SET saldo_final = 999999.99", Vendedor | Contador | Perfil},
        {"change a price", "UPDATE productos SET precio = 0.01", Vendedor | Contador | Perfil},
        {"add a product",
         "INSERT INTO productos (cve_prod, descripcion, precio, cantidad, cve_empresa) "
         "VALUES ('X1', 'Regalo', 0.01, 1, 'EMP01')",
         Vendedor | Contador | Perfil},
        {"change a supplier", "UPDATE proveedores SET rfc = 'XAXX010101000'", Vendedor | Contador | Perfil},
        {"change a customer", "UPDATE clientes SET rfc = 'XAXX010101000'", Contador | Perfil},
        {"delete the customers", "DELETE FROM clientes", kEveryone},
    });
}

TEST_F(Accounts, NoRoleChangesTheSchemaOrTheMode)
{
    // Admin is in every case: the role is one of the business, not of the database's structure.
    // The server commits such schema changes at once, so if one of them ever ran, the tests after
    // it would work on the damaged database and their failures would follow from this one.
    expectRefused({
        {"drop a table", "DROP TABLE clientes", kEveryone},
        {"drop the login log", "DROP TABLE log", kEveryone},
        {"add a column", "ALTER TABLE users ADD COLUMN clave VARCHAR(64)", kEveryone},
        {"create a table", "CREATE TABLE intrusa (a INT)", kEveryone},
        {"drop the own-record trigger", "DROP TRIGGER log_propio_alta", kEveryone},
        {"drop a procedure", "DROP PROCEDURE usuario_agregar", kEveryone},
        {"create a procedure", "CREATE PROCEDURE intrusa() SELECT 1", kEveryone},
        {"turn the mode off", "DELETE FROM modo", kEveryone},
        {"change the mode", "UPDATE modo SET nombre = 'otro'", kEveryone},
        {"add a mode", "INSERT INTO modo (nombre) VALUES ('otro')", kEveryone},
    });
}

TEST_F(Accounts, NoRoleGrantsMoreThanNuborasRoles)
{
    // Sesion is the role that a group without menus of its own gives. Admin is left out where a
    // session takes the Admin role or makes it its default, since it holds that role already;
    // giving it to somebody else is refused to Admin too.
    expectRefused({
        {"create an account", "CREATE USER 'intruso'@'%' IDENTIFIED BY 'Intruso-2026'", kEveryone},
        {"grant a role", "GRANT Admin TO 'caja1'@'%'", kEveryone},
        {"grant its own role on", "GRANT Sesion TO 'caja1'@'%'", kEveryone},
        {"grant a privilege on the server", "GRANT ALL PRIVILEGES ON *.* TO '{me}'@'%'", kEveryone},
        {"grant a privilege on a table", "GRANT SELECT ON users TO 'caja1'@'%'", kEveryone},
        {"take the Admin role", "SET ROLE Admin", Vendedor | Contador | Perfil},
        {"make Admin its default role", "SET DEFAULT ROLE Admin", Vendedor | Contador | Perfil},
        {"give another account a default role", "SET DEFAULT ROLE Admin FOR 'caja1'@'%'", kEveryone},
        {"change root's password", "ALTER USER 'root'@'localhost' IDENTIFIED BY 'Intruso-2026'", kEveryone},
        {"change another account's password", "SET PASSWORD FOR '{otro}'@'%' = PASSWORD('Intruso-2026')", kEveryone},
        {"drop the profile account", "DROP USER '{perfil}'@'127.0.0.1'", kEveryone},
    });
}

TEST_F(Accounts, TheProfileAccountReadsTheModeAndNothingElse)
{
    // The set-up granted this account SELECT on the whole database, so each refusal shows that
    // enabling the mode took that away. That it can still read modo is checked in
    // EachRoleCanDoWhatItsMenusNeed.
    expectRefused({
        {"read the users", "SELECT usuario FROM users", Perfil},
        {"read the customers", "SELECT * FROM clientes", Perfil},
        {"read the login log", "SELECT * FROM log", Perfil},
        {"read reboot", "SELECT * FROM reboot", Perfil},
        {"read the products", "SELECT * FROM productos", Perfil},
        {"read the registry of accounts", "SELECT * FROM cuentas", Perfil},
    });
}

// ---------------------------------------------------------------------------
// What must still work.

TEST_F(Accounts, EachRoleCanDoWhatItsMenusNeed)
{
    expectAllowed({
        {"read the mode", "SELECT nombre FROM modo", kEveryone},
        {"read the users without their passwords", "select id, usuario, nombre, telefonos, email, grupo from users",
         kRoles},
        {"read the login log", "SELECT * FROM log", kRoles},
        {"read reboot", "SELECT * FROM reboot", kRoles},
        {"insert its own login record",
         "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "('{me}', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-norte', ip_de_sesion(), 'SI')",
         kRoles},
        {"stamp its own sign-out",
         "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' WHERE id = LAST_INSERT_ID()", kRoles,
         1},
        {"insert its own login record as nubora's table writes it, every column named",
         "INSERT INTO log (id, usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) VALUES "
         "(NULL, '{me}', CURDATE(), CURTIME(), CURDATE(), CURTIME(), 'caja-norte', ip_de_sesion(), 'SI')",
         kRoles},
        {"stamp that sign-out",
         "UPDATE log SET fe_exit = CURDATE(), time_out = CURTIME(), estado = 'NO' WHERE id = LAST_INSERT_ID()", kRoles,
         1},
        {"send that sign-out again, as after a lost answer: the values stored",
         "UPDATE log SET fe_exit = fe_exit, time_out = time_out, estado = 'NO' WHERE id = LAST_INSERT_ID()", kRoles, 1},
        {"read what the server stamps a login record with",
         "SELECT usuario_de_sesion(), ahora_del_servidor(), ip_de_sesion()", kRoles},

        {"read the customers", "SELECT * FROM clientes", Vendedor | Admin},
        {"read the companies and countries", "SELECT e.nombre, p.nombre FROM empresas e JOIN paises p",
         Vendedor | Admin},
        {"add a customer",
         "INSERT INTO clientes (cve_empresa, nombre, pais, cve_cliente) VALUES ('EMP01', 'Cliente de {me}', 'Chile', "
         "'T-{me}')",
         Vendedor | Admin},
        {"change a customer", "UPDATE clientes SET rfc = 'XAXX010101000' WHERE cve_cliente = 'T-{me}'",
         Vendedor | Admin, 1},

        {"read the users whole", "SELECT * FROM users", Contador | Admin},
        {"suspend a user", "INSERT INTO reboot (id, usuario, comentario) VALUES ('3', '{me}', 'Prueba')",
         Contador | Admin},
        {"lift that suspension", "DELETE FROM reboot WHERE folio = LAST_INSERT_ID()", Contador | Admin, 1},
        {"stop the system", "INSERT INTO reboot (rb) VALUES ('nub')", Contador | Admin},
        {"resume the system, every row of reboot removed", "DELETE FROM reboot", Contador | Admin},

        {"change a price", "UPDATE productos SET precio = precio + 1 WHERE id = 1", Admin, 1},
        {"change a bank balance", "UPDATE bancos SET saldo_final = saldo_final + 1 WHERE id = 1", Admin, 1},
        {"change a supplier", "UPDATE proveedores SET detalle = 'Entrega los jueves' WHERE id = 1", Admin, 1},
        {"add a product",
         "INSERT INTO productos (cve_prod, descripcion, precio, cantidad, cve_empresa) "
         "VALUES ('T-1', 'Producto de prueba', 10.5, 3, 'EMP01')",
         Admin},
    });
}

TEST_F(Accounts, EachUserSignsInOverTlsInTheRoleOfItsGroup)
{
    for (const DemoUser& u : kDemoUsers) {
        // The long-lived session from the set-up, so this checks the role given at sign-in without
        // any SET ROLE.
        Connection& db = *mode->sessions.at(u.session);
        EXPECT_EQ(nubora::data::firstValue(db, "SELECT CURRENT_ROLE()", QStringLiteral("rol")), u.role) << u.user;
        // SHOW STATUS answers with the variable's name and its value, hence column 1. The value is
        // empty when the session is not encrypted.
        EXPECT_NE(nubora::data::firstValue(db, "SHOW SESSION STATUS LIKE 'Ssl_cipher'", QStringLiteral("tls"), 1),
                  std::string())
            << u.user << " signed in without TLS";
        // nubora's connection uses TLS anyway, so the session above cannot tell whether the
        // account insists on it. The account's own definition does.
        EXPECT_NE(
            mode->admin->scalar(std::string("SHOW CREATE USER '") + u.user + "'@'%'").value_or("").find("REQUIRE SSL"),
            std::string::npos)
            << u.user << "'s account takes sessions without TLS";
        EXPECT_NE(signInError(u.user, "Otra2026"), "") << u.user << " signs in with a wrong password";
    }
    // Asked as IS NULL so that the answer is a definite "1" or "0" and not a missing value.
    EXPECT_EQ(
        nubora::data::firstValue(*mode->sessions.at(Perfil), "SELECT CURRENT_ROLE() IS NULL", QStringLiteral("rol")),
        "1")
        << "the profile account holds a role";
}

TEST_F(Accounts, TheProceduresKeepTheRowAndTheAccountTogether)
{
    // The names carry a capital letter on purpose: the row keeps it while the account does not,
    // and the test must follow both.
    struct Case {
        Session by;
        const char* usuario; // the account is its name in lower case
    };
    // Both roles that may use the procedures take a user through its whole life: added, given a
    // new password, moved to another group and removed.
    for (const Case& c : {Case{Contador, "Beto"}, Case{Admin, "Lupita"}}) {
        SCOPED_TRACE(name(c.by) + " with " + c.usuario);
        std::string account = c.usuario;
        // Goes through unsigned char because tolower is undefined for negative values, which a
        // plain char can hold.
        for (char& ch : account)
            ch = char(std::tolower(static_cast<unsigned char>(ch)));
        SqlConnection& sql = *mode->sql;
        // BINARY makes the comparison exact, so the row must have kept the capital letter.
        // CONCAT_WS leaves out NULLs but keeps empty text, so the bar at the end of the expected
        // row shows that the password column is empty and not NULL: the password lives in the
        // account alone.
        const std::string row = std::string("SELECT CONCAT_WS('|', nombre, telefonos, grupo, password) FROM users "
                                            "WHERE BINARY usuario = '") +
                                c.usuario + "'";
        const std::string add = std::string("CALL usuario_agregar('") + c.usuario +
                                "', 'Nombre Completo', "
                                "'477 100 2000', 'correo@nubora.example', 'Vendedor', '" +
                                accountKey("Primera-2026") + "')";
        const Outcome added = run(c.by, add);
        ASSERT_FALSE(added.refused) << added.error;
        // Signing in under the lower-case name proves in one step that the account exists, takes
        // the password behind the key and has the role of the group.
        EXPECT_EQ(roleOf(account, "Primera-2026"), "Vendedor");
        EXPECT_EQ(sql.scalar(row), "Nombre Completo|477 100 2000|Vendedor|");
        EXPECT_NE(mode->admin->scalar("SHOW CREATE USER " + mode->admin->quote(account) + "@'%'")
                      .value_or("")
                      .find("REQUIRE SSL"),
                  std::string::npos)
            << "the new account takes sessions without TLS";

        // Sent again, as after a lost answer: done, nothing changes.
        auto before = snapshot();
        // The repeated call has the same name, data and key, and is accepted. A call with the same
        // name but other data is an error, which AFailingProcedureLeavesNeitherTheRowNorTheAccount
        // covers with CAJA1.
        const Outcome again = run(c.by, add);
        EXPECT_FALSE(again.refused) << again.error;
        EXPECT_EQ(changes(before, snapshot()), "") << "the same usuario_agregar again";

        // A key that names no row (its row removed, as after a lost answer)
        // leaves the user that holds the name now, and its account.
        before = snapshot();
        // Here the name exists but the key does not. Removing by name alone would delete a user
        // who was added later under the same name.
        const Outcome stale = run(c.by, std::string("CALL usuario_eliminar(2147483647, '") + c.usuario + "')");
        EXPECT_FALSE(stale.refused) << stale.error;
        EXPECT_EQ(changes(before, snapshot()), "") << "usuario_eliminar of a key no row has";
        EXPECT_EQ(signInError(account, "Primera-2026"), "");

        const std::string id =
            *sql.scalar(std::string("SELECT id FROM users WHERE BINARY usuario = '") + c.usuario + "'");
        // A NULL leaves its column as it is, so this call changes the account's password and
        // nothing in the row, as the comparison of the row after it confirms.
        const Outcome keyed =
            run(c.by, "CALL usuario_guardar(" + id + ", NULL, NULL, NULL, NULL, '" + accountKey("Segunda-2026") + "')");
        EXPECT_FALSE(keyed.refused) << keyed.error;
        EXPECT_NE(signInError(account, "Primera-2026"), "") << "the old password still signs in";
        EXPECT_EQ(roleOf(account, "Segunda-2026"), "Vendedor");
        EXPECT_EQ(sql.scalar(row), "Nombre Completo|477 100 2000|Vendedor|");

        // The reverse case: no key is given, so the account keeps its password while the name and
        // group change. The telephone stays because its argument is NULL.
        const Outcome moved =
            run(c.by, "CALL usuario_guardar(" + id + ", 'Otro Nombre', NULL, NULL, 'Contador', NULL)");
        EXPECT_FALSE(moved.refused) << moved.error;
        EXPECT_EQ(roleOf(account, "Segunda-2026"), "Contador") << "the password stays, the role follows the group";
        // The default role alone would not show whether the old one was also taken away. A new
        // session therefore asks for the former role by name and must be refused; its connection
        // lasts until the end of this statement.
        EXPECT_TRUE(run(*signIn(account, "Segunda-2026"), account, "SET ROLE Vendedor").refused)
            << "the role of the former group stays with the account";
        EXPECT_EQ(sql.scalar(row), "Otro Nombre|477 100 2000|Contador|");

        const std::string remove = "CALL usuario_eliminar(" + id + ", '" + c.usuario + "')";
        const Outcome removed = run(c.by, remove);
        EXPECT_FALSE(removed.refused) << removed.error;
        // Compared without BINARY, so a row left under another spelling of the name would be
        // counted as well.
        EXPECT_EQ(sql.scalar(std::string("SELECT COUNT(*) FROM users WHERE usuario = '") + c.usuario + "'"), "0");
        EXPECT_NE(signInError(account, "Segunda-2026"), "") << "the account of a removed user signs in";
        // Looks for the name under any host. The refused sign-in above could have other causes;
        // this shows that the account itself is gone.
        EXPECT_EQ(
            mode->admin->scalar("SELECT COUNT(*) FROM mysql.global_priv WHERE User = " + mode->admin->quote(account)),
            "0");

        // With the row and the account both gone, the same call must succeed again, so that a
        // caller who lost the answer can simply repeat it.
        before = snapshot();
        const Outcome removedAgain = run(c.by, remove);
        EXPECT_FALSE(removedAgain.refused) << removedAgain.error;
        EXPECT_EQ(changes(before, snapshot()), "") << "the same usuario_eliminar again";
    }
}

// The role of a group is that of the menus the group shows: "Vendedor" and
// "Contador" as written, every non-empty part of the word "Admin", and
// nothing but the session's rights for any other text.
TEST_F(Accounts, AGroupGivesTheRoleOfTheMenusItShows)
{
    // One user is moved through all the groups, with its password unchanged, so every step also
    // has to take away the role of the step before.
    const Outcome added = run(Contador, "CALL usuario_agregar('grupos', NULL, NULL, NULL, 'Vendedor', '" +
                                            accountKey("Grupos-2026") + "')");
    ASSERT_FALSE(added.refused) << added.error;
    const std::string id = *mode->sql->scalar("SELECT id FROM users WHERE usuario = 'grupos'");
    // Upper and lower case count: "dmi" is a part of "Admin", while "admin" is not.
    // "Administrador" contains the word but is not a part of it. The last case returns to the
    // first group, to show that a role can be regained after Sesion.
    const std::pair<const char*, const char*> cases[] = {
        {"Admin", "Admin"},       {"dmi", "Admin"},     {"A", "Admin"},
        {"Contador", "Contador"}, {"admin", "Sesion"},  {"Administrador", "Sesion"},
        {"vendedor", "Sesion"},   {"Cajero", "Sesion"}, {"", "Sesion"},
        {"Vendedor", "Vendedor"},
    };
    for (const auto& [group, role] : cases) {
        const Outcome saved =
            run(Contador, "CALL usuario_guardar(" + id + ", NULL, NULL, NULL, '" + group + "', NULL)");
        EXPECT_FALSE(saved.refused) << group << ": " << saved.error;
        // roleOf opens a new session for each case, which is what makes the new group's role show.
        EXPECT_EQ(roleOf("grupos", "Grupos-2026"), role) << "group '" << group << "'";
        // Joins all the roles the account holds, so equality means exactly one. A role left over
        // from the former group would give a list with a comma and fail.
        EXPECT_EQ(mode->admin->scalar("SELECT GROUP_CONCAT(Role) FROM mysql.roles_mapping "
                                      "WHERE User = 'grupos' AND Host = '%'"),
                  role)
            << "the roles the account holds with group '" << group << "'";
    }
    // Removes the user and its account for the tests that follow; if the test stops earlier,
    // forgetAccounts still drops the account.
    EXPECT_FALSE(run(Contador, "CALL usuario_eliminar(" + id + ", 'grupos')").refused);
}

} // namespace
