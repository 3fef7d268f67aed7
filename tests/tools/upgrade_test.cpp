// tools/upgrade on the test server, as a shop's administrator runs it, from
// each shape a shop's database comes in: a shop's own without keys, and
// nubora's schemas 1, 2 and 3. Each case makes databases of its own, named
// after the case and the shape. The upgraded tables are compared with a
// database made from data/schema.sql: columns, their order and definitions,
// indexes and tables, money and reboot.id aside where the shape kept types
// of its own (the upgrade leaves those as they were).
//
// Online (upgrade_online_test, slow): with 1,000,000 login records, while a
// workstation signs in, works and signs out again and again, and with one
// session signed in before the upgrade that signs out after it.
#include "simulated_workstation.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using nubora::test::Row;
using nubora::test::ServerAccess;
using nubora::test::SqlConnection;

namespace {

using Clock = std::chrono::steady_clock;

std::string requireEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0')
        throw std::runtime_error(std::string(name) + " is not set: run the tests with tools/test");
    return value;
}

struct ToolRun {
    int status = -1;
    std::string output; // standard output and error, as the administrator reads them
};

// tools/upgrade --database DATABASE [ARGUMENT...] as the server's administrator.
ToolRun upgrade(const std::string& database, const QStringList& arguments = {})
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    QStringList all{QStringLiteral("--database"), QString::fromStdString(database)};
    all << arguments << QStringLiteral("--")
        << QStringLiteral("--defaults-extra-file=") + QString::fromStdString(requireEnv("NUBORA_TEST_ADMIN_CNF"));
    tool.start(QStringLiteral(NUBORA_SOURCE_DIR "/tools/upgrade"), all);
    ToolRun run;
    if (!tool.waitForFinished(600000)) {
        tool.kill();
        tool.waitForFinished();
        run.output = "tools/upgrade did not finish within 600 s:\n";
    }
    run.output += tool.readAll().toStdString();
    if (tool.exitStatus() == QProcess::NormalExit)
        run.status = tool.exitCode();
    return run;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What a database's tables are, part by part: "table T" its engine and
// collation, "column T.C" its definition, "position T.C" its place, "index
// T I" its kind and columns.
using Layout = std::map<std::string, std::string>;

// The columns whose types a shop may keep: the upgrade leaves them.
const std::set<std::string> kOwnTypes = {"column bancos.saldo_inicial", "column bancos.saldo_final",
                                         "column productos.precio", "column productos.cantidad", "column reboot.id"};

// What differs between two layouts, a line a part.
std::string differences(const Layout& expected, const Layout& actual)
{
    std::string out;
    std::set<std::string> parts;
    for (const auto& [part, value] : expected)
        parts.insert(part);
    for (const auto& [part, value] : actual)
        parts.insert(part);
    for (const std::string& part : parts) {
        const auto e = expected.find(part);
        const auto a = actual.find(part);
        const std::string want = e == expected.end() ? "(none)" : e->second;
        const std::string got = a == actual.end() ? "(none)" : a->second;
        if (want != got)
            out += part + ": expected " + want + ", found " + got + "\n";
    }
    return out;
}

class Upgrade : public ::testing::TestWithParam<std::string> {
protected:
    ServerAccess access = ServerAccess::fromEnvironment();
    SqlConnection server{access, {}};
    std::vector<std::string> made;

    void TearDown() override
    {
        for (const std::string& database : made)
            server.exec("DROP DATABASE IF EXISTS `" + database + "`");
    }

    // A database of this case, in a shape (or data/schema.sql's "nubora"),
    // named after both.
    std::string makeDatabase(const std::string& what, const std::string& shape)
    {
        return makeDatabaseNamed("nbt_upgrade_" + what + "_" + shape, shape);
    }
    std::string makeDatabaseNamed(const std::string& name, const std::string& shape)
    {
        server.exec("DROP DATABASE IF EXISTS `" + name + "`");
        server.exec("CREATE DATABASE `" + name + "` CHARACTER SET latin1");
        made.push_back(name);
        connect(name).execScript(nubora::test::shapeScript(shape));
        return name;
    }

    SqlConnection connect(const std::string& database) { return SqlConnection(access, {database, "latin1", true}); }

    Layout layout(const std::string& database)
    {
        const std::string schema = server.quote(database);
        Layout out;
        for (const Row& r : server.rows("SELECT TABLE_NAME, CONCAT_WS(' ', ENGINE, TABLE_COLLATION) FROM "
                                        "information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                        schema))
            out["table " + *r[0]] = *r[1];
        for (const Row& r :
             server.rows("SELECT CONCAT(TABLE_NAME, '.', COLUMN_NAME), ORDINAL_POSITION, CONCAT_WS(' ', COLUMN_TYPE, "
                         "IF(IS_NULLABLE = 'YES', 'NULL', 'NOT NULL'), CONCAT('DEFAULT ', IFNULL(COLUMN_DEFAULT, "
                         "'none')), EXTRA, IFNULL(COLLATION_NAME, '')) FROM information_schema.COLUMNS WHERE "
                         "TABLE_SCHEMA = " +
                         schema)) {
            out["position " + *r[0]] = *r[1];
            out["column " + *r[0]] = *r[2];
        }
        for (const Row& r : server.rows("SELECT CONCAT(TABLE_NAME, ' ', INDEX_NAME), CONCAT(IF(NON_UNIQUE, 'key ', "
                                        "'unique '), GROUP_CONCAT(COLUMN_NAME ORDER BY SEQ_IN_INDEX)) FROM "
                                        "information_schema.STATISTICS WHERE TABLE_SCHEMA = " +
                                        schema + " GROUP BY TABLE_NAME, INDEX_NAME, NON_UNIQUE"))
            out["index " + *r[0]] = *r[1];
        return out;
    }

    // The layout of data/schema.sql's tables, with the types of its own that
    // the database kept before the upgrade.
    Layout expectedAfterUpgrade(const std::string& database, const Layout& before)
    {
        Layout expected = layout(makeDatabaseNamed(database + "_ref", "nubora"));
        for (const std::string& part : kOwnTypes)
            expected[part] = before.at(part);
        return expected;
    }

    // Every table's CHECKSUM TABLE and the tables' layout: what any change
    // of the tool would show in.
    std::string everything(const std::string& database)
    {
        std::string tables;
        for (const Row& r : server.rows("SELECT CONCAT('`', TABLE_SCHEMA, '`.`', TABLE_NAME, '`') FROM "
                                        "information_schema.TABLES WHERE TABLE_SCHEMA = " +
                                        server.quote(database) + " ORDER BY TABLE_NAME"))
            tables += (tables.empty() ? "" : ", ") + *r[0];
        std::string out;
        if (!tables.empty())
            for (const Row& r : server.rows("CHECKSUM TABLE " + tables))
                out += *r[0] + " " + r[1].value_or("NULL") + "\n";
        for (const auto& [part, value] : layout(database))
            out += part + ": " + value + "\n";
        return out;
    }
};

std::string shapeName(const ::testing::TestParamInfo<std::string>& info) { return info.param; }

// The shapes an upgrade starts from.
const std::vector<std::string> kEarlierShapes = {"keyless", "nubora1", "nubora2", "nubora3"};

// ---------------------------------------------------------------- quick cases

class UpgradeFrom : public Upgrade {};

TEST_P(UpgradeFrom, DryRunPrintsEachStepAndChangesNothing)
{
    const std::string database = makeDatabase("dry", GetParam());
    // Two names the unique index takes for one, where it is still to come.
    const bool unique = GetParam() == "nubora3";
    connect(database).exec(std::string("INSERT INTO users (usuario, password, grupo) VALUES ('Ana', 'x', 'Admin')") +
                           (unique ? "" : ", ('ana ', 'y', 'Vendedor')"));
    const std::string before = everything(database);
    const ToolRun run = upgrade(database, {QStringLiteral("--dry-run")});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(everything(database), before) << run.output;
    EXPECT_TRUE(contains(run.output, "INSERT IGNORE INTO esquema (version) VALUES (4);")) << run.output;
    EXPECT_TRUE(contains(run.output, "nothing was changed")) << run.output;
    if (!unique) {
        EXPECT_TRUE(contains(run.output, "ADD UNIQUE INDEX IF NOT EXISTS users_usuario")) << run.output;
        EXPECT_TRUE(contains(run.output, "it would stop here")) << run.output;
        EXPECT_TRUE(contains(run.output, "'ana '")) << run.output;
    }
    if (GetParam() == "keyless") {
        EXPECT_TRUE(contains(run.output, "ALTER TABLE log ADD COLUMN IF NOT EXISTS id")) << run.output;
        EXPECT_TRUE(contains(run.output, "left as they are")) << run.output;
    }
}

// Names the unique index takes for one stop the upgrade before it, listed
// with their ids; nothing is renamed, what was done stays done, and once the
// names are mended the next run goes on from there and a third changes
// nothing.
TEST_P(UpgradeFrom, CollidingNamesStopItUntilTheyAreMended)
{
    if (GetParam() == "nubora3")
        GTEST_SKIP() << "users.usuario is unique in this shape already";
    const std::string database = makeDatabase("names", GetParam());
    SqlConnection shop = connect(database);
    shop.exec("INSERT INTO users (usuario, password, nombre, grupo) VALUES ('Ana', 'x', 'Ana Ruiz', 'Admin'), "
              "('pedro', 'y', 'Pedro', 'Vendedor'), ('ANA ', 'z', 'Ana Vega', 'Vendedor'), "
              "('ana', 'w', 'Ana Gil', 'Contador')");
    const std::string names = "SELECT GROUP_CONCAT(CONCAT('[', usuario, ']') ORDER BY usuario, nombre) FROM users";
    const auto namesBefore = shop.scalar(names);
    const Layout before = layout(database);

    const ToolRun stopped = upgrade(database);
    EXPECT_NE(stopped.status, 0) << stopped.output;
    EXPECT_EQ(shop.scalar(names), namesBefore) << "a name was changed";
    for (const char* listed : {"'Ana'", "'ANA '", "'ana'", "Ana Ruiz", "Ana Vega", "Ana Gil"})
        EXPECT_TRUE(contains(stopped.output, listed)) << listed << " not listed:\n" << stopped.output;
    EXPECT_FALSE(contains(stopped.output, "pedro")) << stopped.output;
    EXPECT_TRUE(contains(stopped.output, "No one was")) << stopped.output;
    // The ids it lists are those of users, made before the list where users had none.
    const auto ids = shop.rows("SELECT id, nombre FROM users WHERE usuario = 'ana' ORDER BY id");
    ASSERT_EQ(ids.size(), 3u);
    for (const Row& r : ids)
        EXPECT_TRUE(contains(stopped.output, "|  " + *r[0] + " | ")) << *r[1] << "'s id:\n" << stopped.output;
    Layout after = layout(database);
    EXPECT_EQ(after.count("index users users_usuario"), 0u);
    EXPECT_EQ(after.count("table esquema"), 0u) << "the version was recorded past the stop";
    EXPECT_EQ(after.count("index log PRIMARY"), 1u) << "the steps before the index were not done";

    // Mended as the README says, by id; the next run takes the two steps left.
    shop.exec("UPDATE users SET usuario = 'ana.vega' WHERE id = " + *ids[1][0]);
    shop.exec("DELETE FROM users WHERE id = " + *ids[2][0]);
    const ToolRun resumed = upgrade(database);
    EXPECT_EQ(resumed.status, 0) << resumed.output;
    EXPECT_TRUE(contains(resumed.output, "2 step(s)")) << resumed.output;
    EXPECT_EQ(differences(expectedAfterUpgrade(database, before), layout(database)), "");
    EXPECT_EQ(shop.scalar("SELECT GROUP_CONCAT(version) FROM esquema"), "4");

    const std::string upgraded = everything(database);
    const ToolRun again = upgrade(database);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(contains(again.output, "nothing to do")) << again.output;
    EXPECT_EQ(everything(database), upgraded);
}

INSTANTIATE_TEST_SUITE_P(Shapes, UpgradeFrom, ::testing::ValuesIn(kEarlierShapes), shapeName);

// A database the tool does not know is refused with what it found, and
// nothing changes.
struct Refusal {
    const char* name;
    const char* shape;
    const char* change; // what makes the database one the tool does not know
    const char* said;
};
const Refusal kRefusals[] = {
    {"no_table", "keyless", "DROP TABLE empresas", "it has no table empresas"},
    {"no_column", "nubora1", "ALTER TABLE log DROP COLUMN nhost", "log has no column nhost"},
    {"catalog_without_key", "keyless", "ALTER TABLE clientes MODIFY id INT NOT NULL, DROP PRIMARY KEY",
     "clientes has no primary key id"},
    {"users_keyed_by_name", "keyless", "ALTER TABLE users ADD PRIMARY KEY (usuario)",
     "users has the primary key (usuario), where nubora's is id"},
    {"log_id_not_the_key", "keyless", "ALTER TABLE log ADD COLUMN id INT NULL",
     "log has a column id that is not its primary key"},
    {"newer_version", "nubora", "INSERT INTO esquema (version) VALUES (5)", "records version 5, newer than the 4"},
    {"no_nubora_table", "nubora",
     "DROP TABLE users, log, reboot, empresas, paises, clientes, proveedores, bancos, productos, esquema",
     "holds none of nubora's tables"},
};

class Refused : public Upgrade {};

TEST_P(Refused, WithWhatItFoundAndNothingChanged)
{
    const Refusal& c = *std::find_if(std::begin(kRefusals), std::end(kRefusals),
                                     [&](const Refusal& r) { return GetParam() == r.name; });
    const std::string database = makeDatabase(c.name, c.shape);
    connect(database).exec(c.change);
    const std::string before = everything(database);
    for (const QStringList& arguments : {QStringList{}, QStringList{QStringLiteral("--dry-run")}}) {
        const ToolRun run = upgrade(database, arguments);
        EXPECT_NE(run.status, 0) << run.output;
        EXPECT_TRUE(contains(run.output, c.said)) << run.output;
        EXPECT_TRUE(contains(run.output, "nothing was changed")) << run.output;
        EXPECT_EQ(everything(database), before);
    }
}

std::vector<std::string> refusalNames()
{
    std::vector<std::string> names;
    for (const Refusal& r : kRefusals)
        names.emplace_back(r.name);
    return names;
}
INSTANTIATE_TEST_SUITE_P(Databases, Refused, ::testing::ValuesIn(refusalNames()), shapeName);

// Another session's open transaction holds log: the tool's statement waits
// its 2 s for the lock (no workstation queues behind it for longer), says
// so, and tries again once the transaction has ended.
class Busy : public Upgrade {};

TEST_P(Busy, TheToolWaitsBrieflyAndTriesAgain)
{
    const std::string database = makeDatabase("busy", GetParam());
    const Layout before = layout(database);
    SqlConnection holder = connect(database);
    holder.exec("BEGIN");
    holder.rows("SELECT COUNT(*) FROM log");
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(3500));
        holder.exec("COMMIT");
    });
    const ToolRun run = upgrade(database);
    commit.join();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(contains(run.output, "waited 2 s")) << run.output;
    EXPECT_TRUE(contains(run.output, "trying again")) << run.output;
    EXPECT_EQ(differences(expectedAfterUpgrade(database, before), layout(database)), "") << run.output;
}

INSTANTIATE_TEST_SUITE_P(Shapes, Busy, ::testing::Values("keyless"), shapeName);

// ---------------------------------------------------------------- online

constexpr int kLoginRecords = 1000000;
constexpr char kUser[] = "cajero";
constexpr char kPassword[] = "Caja2026";

// A workstation that signs in, has its first activation and signs out again
// and again, each time from a host of its own name, until told to stop;
// the longest of those steps is noted.
class SigningInAndOut {
public:
    explicit SigningInAndOut(nubora::bench::Account account) : account_(std::move(account))
    {
        thread_ = std::thread([this] { run(); });
    }
    ~SigningInAndOut() { stop(); }
    SigningInAndOut(const SigningInAndOut&) = delete;
    SigningInAndOut& operator=(const SigningInAndOut&) = delete;

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Waits until 'count' more sign-outs are done (or a step failed).
    void awaitRounds(int count)
    {
        const int target = rounds_ + count;
        while (rounds_ < target && failure().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    int rounds() const { return rounds_; }
    std::vector<std::string> hosts() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return hosts_;
    }
    std::string failure() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return failure_;
    }
    // The longest step since the last call, and which.
    std::pair<double, std::string> takeLongest()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto longest = longest_;
        longest_ = {};
        return longest;
    }

private:
    void run()
    {
        for (int round = 0; !stopping_; ++round) {
            const QString host = QStringLiteral("durante-%1").arg(round);
            try {
                nubora::bench::Workstation w(account_, QLatin1String(kUser), QLatin1String(kPassword), host,
                                             QStringLiteral("10.0.0.2"));
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    hosts_.push_back(host.toStdString());
                }
                timed("sign-in", [&] { w.signIn(); });
                timed("first activation", [&] { w.activate(); });
                timed("sign-out", [&] { w.signOut(); });
            } catch (const std::exception& e) {
                std::lock_guard<std::mutex> lock(mutex_);
                failure_ = "round " + std::to_string(round) + ": " + e.what();
                return;
            }
            ++rounds_;
        }
    }
    template <typename Step>
    void timed(const char* what, Step step)
    {
        const auto start = Clock::now();
        step();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::lock_guard<std::mutex> lock(mutex_);
        if (ms > longest_.first)
            longest_ = {ms, what};
    }

    nubora::bench::Account account_;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> rounds_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> hosts_;
    std::string failure_;
    std::pair<double, std::string> longest_;
};

class Online : public Upgrade {};

TEST_P(Online, WhileAWorkstationSignsInAndOut)
{
    const std::string database = makeDatabase("online", GetParam());
    SqlConnection shop = connect(database);
    shop.exec(std::string("INSERT INTO users (usuario, password, nombre, grupo) VALUES ('") + kUser + "', '" +
              kPassword + "', 'Cajero', 'Vendedor')");
    shop.exec("INSERT INTO log (usuario, fe_login, time_in, fe_exit, time_out, nhost, ip, estado) "
              "SELECT CONCAT('caja', seq % 40), '2025-01-01' + INTERVAL seq DIV 3000 DAY, '09:00:00', "
              "'2025-01-01' + INTERVAL seq DIV 3000 DAY, '17:30:00', CONCAT('caja-', seq % 40), '10.0.0.9', 'NO' "
              "FROM seq_1_to_" +
              std::to_string(kLoginRecords));
    const Layout before = layout(database);
    const Layout expected = expectedAfterUpgrade(database, before);

    const nubora::bench::Account account{QString::fromStdString(access.host), QString::number(access.port),
                                         QString::fromStdString(database), QString::fromStdString(access.user),
                                         QString::fromStdString(access.password)};
    // Signed in before the upgrade: its login record was read without the key.
    nubora::bench::Workstation early(account, QLatin1String(kUser), QLatin1String(kPassword), QStringLiteral("antes"),
                                     QStringLiteral("10.0.0.1"));
    early.signIn();
    early.activate();

    SigningInAndOut workstation(account);
    workstation.awaitRounds(1);
    const auto longestBefore = workstation.takeLongest();
    const int roundsBefore = workstation.rounds();
    const auto started = Clock::now();
    const ToolRun run = upgrade(database);
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    const int roundsDuring = workstation.rounds() - roundsBefore;
    workstation.awaitRounds(1);
    const auto longestDuring = workstation.takeLongest();
    workstation.stop();
    ASSERT_EQ(workstation.failure(), "") << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    early.signOut();

    std::printf("upgrade from %s with %d login records: %.1f s; the workstation's longest step %.0f ms (%s) "
                "during it, %.0f ms (%s) before, %d rounds\n",
                GetParam().c_str(), kLoginRecords, seconds, longestDuring.first, longestDuring.second.c_str(),
                longestBefore.first, longestBefore.second.c_str(), roundsDuring);
    // Far inside nubora's 20 s bound for an answer, past which a step fails.
    EXPECT_LT(longestDuring.first, 10000.0) << longestDuring.second;

    EXPECT_EQ(differences(expected, layout(database)), "") << run.output;
    EXPECT_EQ(shop.scalar("SELECT GROUP_CONCAT(version) FROM esquema"), "4");
    // Every sign-in stored once and stamped, the early one's too.
    std::map<std::string, std::string> records;
    for (const Row& r : shop.rows("SELECT nhost, CONCAT(COUNT(*), ' ', GROUP_CONCAT(estado)) FROM log WHERE nhost "
                                  "LIKE 'durante-%' OR nhost = 'antes' GROUP BY nhost"))
        records[*r[0]] = *r[1];
    std::map<std::string, std::string> stamped{{"antes", "1 NO"}};
    for (const std::string& host : workstation.hosts())
        stamped[host] = "1 NO";
    EXPECT_EQ(records, stamped);
    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM log"), std::to_string(kLoginRecords + stamped.size()));
    // The records keep the order they were stored in: the history, by id.
    EXPECT_EQ(shop.scalar("SELECT COUNT(*) FROM (SELECT fe_login, LAG(fe_login) OVER (ORDER BY id) AS earlier "
                          "FROM log WHERE nhost LIKE 'caja-%') r WHERE fe_login < earlier"),
              "0");

    const std::string upgraded = everything(database);
    const ToolRun again = upgrade(database);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_TRUE(contains(again.output, "nothing to do")) << again.output;
    EXPECT_EQ(everything(database), upgraded);
}

INSTANTIATE_TEST_SUITE_P(Shapes, Online, ::testing::ValuesIn(kEarlierShapes), shapeName);

} // namespace
