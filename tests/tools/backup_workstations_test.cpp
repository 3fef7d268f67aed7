// tools/backup while a shop works: ten workstations sign in, save products
// and sign out while the copy is taken, in both modes. The copy is restored
// into a fresh server of the test's own and into another database of the
// same server; there every table's CHECKSUM TABLE, read by the test itself,
// is the one the file recorded, and a workstation signs in: in the default
// mode with the restored workstation account, in "cuentas del servidor"
// with the user's own restored account.
//
// That the copy is of one point in time: beside the workstations a writer
// adds a row to each of two tables in one transaction, so that at any point
// both hold as many rows; in every restored database they do, with a number
// between the counts before and after the save.
//
// The shop is the demo business with earlier login records, in a database
// of the test's own on the server of tools/test, with a profile account of
// its own, turned to the mode by tools/accounts as the server's
// administrator (NUBORA_TEST_ADMIN_CNF). Roles and accounts belong to the
// whole server: CTest runs one such test at a time (RESOURCE_LOCK
// server_accounts), and each test turns the mode off again.
#include "ownserver.h"
#include "simulated_workstation.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <mysql.h>
#include <pwd.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace nubora::test {
namespace {

constexpr int kWorkstations = 10;
constexpr int kHistory = 300000; // earlier login records: a copy that takes a while
const char* const kSource = "nbt_backup_tienda";
const char* const kCopy = "nbt_backup_copia";

enum class Mode { Default, ServerAccounts };

std::string administratorOptions()
{
    const char* path = std::getenv("NUBORA_TEST_ADMIN_CNF");
    if (!path || !*path)
        throw std::runtime_error("NUBORA_TEST_ADMIN_CNF is not set: run the tests with tools/test");
    return path;
}

std::string randomPassword()
{
    std::random_device random;
    const char letters[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string password;
    for (int i = 0; i < 24; ++i)
        password += letters[random() % (sizeof letters - 1)];
    return password;
}

struct ToolRun {
    int status = -1;
    std::string output;
};

// A tool of tools/ with 'arguments', standard output and error together.
ToolRun runTool(const QString& tool, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral(NUBORA_SOURCE_DIR "/tools/") + tool, arguments);
    const bool finished = process.waitForFinished(300'000);
    ToolRun run;
    run.output = process.readAll().toStdString();
    if (!finished) {
        process.kill();
        process.waitForFinished();
        run.output += "\n(no end within 300 s)";
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

long count(SqlConnection& sql, const std::string& table)
{
    return std::stol(sql.scalar("SELECT COUNT(*) FROM " + table).value());
}

// The checksums the file recorded, by table.
std::map<std::string, std::string> savedChecksums(const std::string& file)
{
    std::map<std::string, std::string> sums;
    std::ifstream in(file);
    std::string line;
    const std::string mark = "-- checksum ";
    while (std::getline(in, line)) {
        if (line.rfind(mark, 0) != 0)
            continue;
        const size_t rows = line.find(" rows ");
        const size_t table = line.find(" table ");
        if (rows != std::string::npos && table != std::string::npos)
            sums[line.substr(table + 7)] = line.substr(mark.size(), rows - mark.size());
    }
    return sums;
}

// Every base table of the connection's database and its checksum now.
std::map<std::string, std::string> checksumsNow(SqlConnection& sql)
{
    std::map<std::string, std::string> sums;
    for (const Row& row : sql.rows("SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() "
                                   "AND TABLE_TYPE = 'BASE TABLE'")) {
        const std::string table = row.at(0).value();
        sums[table] = sql.rows("CHECKSUM TABLE `" + table + "`").at(0).at(1).value_or("NULL");
    }
    return sums;
}

class BackupWhileWorking : public testing::TestWithParam<Mode> {
protected:
    static void SetUpTestSuite() { mysql_library_init(0, nullptr, nullptr); }

    void SetUp() override
    {
        serverAccounts_ = GetParam() == Mode::ServerAccounts;
        // A profile account of each mode's own: the fresh server keeps the
        // accounts of the other mode's restore.
        profileUser_ = serverAccounts_ ? "nbt_backup_perfil_c" : "nbt_backup_perfil";
        profilePassword_ = randomPassword();
        admin_ = std::make_unique<SqlConnection>(administratorOptions(), SqlConnection::Options{});
        removeShop();
        admin_->exec(std::string("CREATE DATABASE ") + kSource + " CHARACTER SET latin1");
        SqlConnection(administratorOptions(), {kSource, "latin1", true}).execScript(readSourceFile("data/schema.sql"));
        SqlConnection(administratorOptions(), {kSource, "utf8mb4", true}).execScript(readSourceFile("data/demo.sql"));
        shop_ = std::make_unique<SqlConnection>(administratorOptions(), SqlConnection::Options{kSource, "latin1"});
        shop_->exec(
            "INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
            "SELECT CONCAT('caja', seq % 3), '2025-01-01' + INTERVAL (seq % 400) DAY, SEC_TO_TIME(seq % 86400), "
            "'2025-01-01' + INTERVAL (seq % 400) DAY, SEC_TO_TIME(seq % 86400), 'caja.local', "
            "'192.168.1.20', 'NO' FROM seq_1_to_" +
            std::to_string(kHistory));
        shop_->exec("CREATE TABLE pares_a (n INT AUTO_INCREMENT PRIMARY KEY, cuando DATETIME(6)) ENGINE=InnoDB");
        shop_->exec("CREATE TABLE pares_b (n INT AUTO_INCREMENT PRIMARY KEY, cuando DATETIME(6)) ENGINE=InnoDB");

        const std::string account = "'" + profileUser_ + "'@'127.0.0.1'";
        const std::string db = kSource;
        admin_->exec("CREATE USER " + account + " IDENTIFIED BY '" + profilePassword_ + "'");
        for (const std::string& grant :
             {"SELECT ON " + db + ".*", "INSERT, UPDATE, DELETE ON " + db + ".users",
              "INSERT, UPDATE ON " + db + ".log", "INSERT, DELETE, DROP ON " + db + ".reboot",
              "INSERT, UPDATE ON " + db + ".clientes", "INSERT, UPDATE ON " + db + ".proveedores",
              "INSERT, UPDATE ON " + db + ".bancos", "INSERT, UPDATE ON " + db + ".productos"})
            admin_->exec("GRANT " + grant + " TO " + account);
        if (serverAccounts_)
            accounts({QStringLiteral("enable"), QStringLiteral("--demo-passwords")});

        char folder[] = "/tmp/nbt-backup.XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        folder_ = folder;
    }

    void TearDown() override
    {
        shop_.reset();
        if (admin_)
            removeShop();
        if (!folder_.empty())
            std::filesystem::remove_all(folder_);
    }

    // What a run of this test made on the shared server, also one that
    // never reached its end.
    void removeShop()
    {
        if (admin_->scalar(std::string("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '") +
                           kSource + "' AND TABLE_NAME = 'modo'") == "1") {
            admin_->exec("CREATE USER IF NOT EXISTS '" + profileUser_ + "'@'127.0.0.1' IDENTIFIED BY '" +
                         randomPassword() + "'");
            accounts({QStringLiteral("disable")});
        }
        admin_->exec(std::string("DROP DATABASE IF EXISTS ") + kSource);
        admin_->exec(std::string("DROP DATABASE IF EXISTS ") + kCopy);
        admin_->exec("DROP USER IF EXISTS '" + profileUser_ + "'@'127.0.0.1'");
    }

    void accounts(QStringList arguments)
    {
        arguments << QStringLiteral("--database") << QString::fromLatin1(kSource) << QStringLiteral("--profile")
                  << QString::fromStdString(profileUser_ + "@127.0.0.1") << QStringLiteral("--")
                  << QString::fromStdString("--defaults-extra-file=" + administratorOptions());
        const ToolRun run = runTool(QStringLiteral("accounts"), arguments);
        if (run.status != 0)
            throw std::runtime_error("tools/accounts " + arguments.first().toStdString() + " failed:\n" + run.output);
    }

    bench::Account profileOn(const ServerAccess& server, const std::string& database) const
    {
        return {QString::fromStdString(server.host), QString::number(server.port), QString::fromStdString(database),
                QString::fromStdString(profileUser_), QString::fromStdString(profilePassword_)};
    }

    // A workstation's whole run, once: the sign-in with the demo's admin, the
    // first activation's checks, a product saved, the sign-out.
    static void workOnce(const bench::Account& account, int i, int round)
    {
        bench::Workstation ws(account, QStringLiteral("admin"), QStringLiteral("Admin2026"),
                              QString::asprintf("caja-%02d", i), QString::asprintf("192.168.1.%d", 30 + i));
        ws.signIn();
        ws.activate();
        ws.openInventory();
        ws.clickSearch();
        if (ws.selectResult((i * 7 + round) % std::max(1, ws.resultCount())))
            ws.saveProduct(QString::number(round % 50 + 1), i + round, i);
        ws.signOut();
    }

    std::unique_ptr<SqlConnection> admin_; // the server's administrator, no database selected
    std::unique_ptr<SqlConnection> shop_;  // the administrator, in the shop's database
    bool serverAccounts_ = false;
    std::string profileUser_;
    std::string profilePassword_;
    std::string folder_;
};

TEST_P(BackupWhileWorking, RestoresEqualTablesOfOnePointAndWorkstationsSignInThere)
{
    const ServerAccess server = ServerAccess::fromEnvironment();
    const bench::Account source = profileOn(server, kSource);

    // The shop at work: the workstations, and the writer of pairs.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::mutex errorsMutex;
    std::vector<std::string> errors;
    std::vector<std::thread> threads;
    threads.reserve(kWorkstations + 1);
    for (int i = 0; i < kWorkstations; ++i)
        threads.emplace_back([&, i] {
            try {
                for (int round = 0; !stop; ++round) {
                    workOnce(source, i, round);
                    ++rounds;
                }
            } catch (const std::exception& e) {
                std::lock_guard lock(errorsMutex);
                errors.push_back("workstation " + std::to_string(i) + ": " + e.what());
            }
        });
    threads.emplace_back([&] {
        try {
            SqlConnection writer(administratorOptions(), {kSource, "latin1"});
            while (!stop) {
                writer.exec("START TRANSACTION");
                writer.exec("INSERT INTO pares_a (cuando) VALUES (NOW(6))");
                writer.exec("INSERT INTO pares_b (cuando) VALUES (NOW(6))");
                writer.exec("COMMIT");
            }
        } catch (const std::exception& e) {
            std::lock_guard lock(errorsMutex);
            errors.push_back(std::string("writer: ") + e.what());
        }
    });
    struct Joiner {
        std::atomic<bool>& stop;
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            stop = true;
            for (std::thread& t : threads)
                t.join();
        }
    } joiner{stop, threads};

    for (int i = 0; i < 600 && rounds < kWorkstations; ++i)
        usleep(100'000);
    ASSERT_GE(rounds, kWorkstations) << "the workstations did not get to work";

    const std::string file = folder_ + "/tienda.sql";
    const long logBefore = count(*shop_, "log");
    const long pairsBefore = count(*shop_, "pares_a");
    const ToolRun save = runTool(QStringLiteral("backup"),
                                 {QStringLiteral("save"), QString::fromStdString(file), QStringLiteral("--database"),
                                  QString::fromLatin1(kSource), QStringLiteral("--"),
                                  QString::fromStdString("--defaults-extra-file=" + administratorOptions())});
    const long logAfter = count(*shop_, "log");
    const long pairsAfter = count(*shop_, "pares_a");
    stop = true;
    ASSERT_EQ(save.status, 0) << save.output;
    {
        std::lock_guard lock(errorsMutex);
        ASSERT_TRUE(errors.empty()) << testing::PrintToString(errors);
    }
    // The copy was taken while they wrote.
    ASSERT_GT(logAfter, logBefore) << "no sign-in during the save";
    ASSERT_GT(pairsAfter, pairsBefore) << "no pair written during the save";

    // A checksum for every table of the database, whatever the schema holds.
    const std::map<std::string, std::string> saved = savedChecksums(file);
    const std::string tables = shop_
                                   ->scalar("SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = '" +
                                            std::string(kSource) + "' AND TABLE_TYPE = 'BASE TABLE'")
                                   .value();
    ASSERT_EQ(saved.size(), std::stoul(tables)) << testing::PrintToString(saved);
    ASSERT_EQ(saved.count("modo"), serverAccounts_ ? 1u : 0u) << testing::PrintToString(saved);

    OwnServer& fresh = OwnServer::instance();
    const std::string freshDatabase = serverAccounts_ ? "tienda_cuentas" : "tienda";
    const passwd* me = getpwuid(geteuid());
    ASSERT_NE(me, nullptr);
    struct Target {
        std::string where;
        bool own; // the fresh server, the test's own
        QStringList clientOptions;
        std::string database;
        ServerAccess server;
    };
    const std::vector<Target> targets = {
        {"a fresh server",
         true,
         {QStringLiteral("--no-defaults"), QString::fromStdString("--socket=" + fresh.folder() + "/mariadbd.sock"),
          QString::fromStdString("--user=" + std::string(me->pw_name))},
         freshDatabase,
         fresh.access()},
        {"another database of the same server",
         false,
         {QString::fromStdString("--defaults-extra-file=" + administratorOptions())},
         kCopy,
         server},
    };
    for (const Target& target : targets) {
        SCOPED_TRACE(target.where);
        const ToolRun restore =
            runTool(QStringLiteral("backup"),
                    QStringList{QStringLiteral("restore"), QString::fromStdString(file), QStringLiteral("--database"),
                                QString::fromStdString(target.database), QStringLiteral("--")} +
                        target.clientOptions);
        ASSERT_EQ(restore.status, 0) << restore.output;
        EXPECT_NE(restore.output.find("backup: equal: " + std::to_string(saved.size()) + " tables"), std::string::npos)
            << restore.output;

        // The test's own reading of the restored tables.
        std::unique_ptr<SqlConnection> restored;
        if (target.own) {
            fresh.administer("GRANT SELECT ON `" + target.database + "`.* TO 'nubora_own'@'127.0.0.1'");
            restored = std::make_unique<SqlConnection>(fresh.access(), SqlConnection::Options{target.database});
        } else {
            restored = std::make_unique<SqlConnection>(administratorOptions(), SqlConnection::Options{target.database});
        }
        EXPECT_EQ(checksumsNow(*restored), saved);
        const long pairs = count(*restored, "pares_a");
        EXPECT_EQ(count(*restored, "pares_b"), pairs) << "the two tables are of different moments";
        EXPECT_GE(pairs, pairsBefore);
        EXPECT_LE(pairs, pairsAfter);
        const long log = count(*restored, "log");
        EXPECT_GE(log, logBefore);
        EXPECT_LE(log, logAfter);
        restored.reset();

        // A workstation signs in there, with the restored accounts.
        EXPECT_NO_THROW(workOnce(profileOn(target.server, target.database), 1, 0));
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BackupWhileWorking, testing::Values(Mode::Default, Mode::ServerAccounts),
                         [](const testing::TestParamInfo<Mode>& info) {
                             return info.param == Mode::Default ? "Predeterminado" : "CuentasDelServidor";
                         });

} // namespace
} // namespace nubora::test
