// Test access to the private MariaDB server that tools/test starts.
//
// The server and the account come from the environment (NUBORA_TEST_HOST,
// NUBORA_TEST_PORT, NUBORA_TEST_USER, NUBORA_TEST_PASSWORD), never from the
// code. Every test binary gets a database of its own, made fresh in the
// shape of the run (NUBORA_TEST_SHAPE, below) and named after the binary.
//
// Shapes: the tables as a shop's database may hold them.
//   nubora   data/schema.sql, nubora's own (the default)
//   keyless  a shop's own database: users and log without key or `id`,
//            reboot without a key and with an integer `id`, paises a bare
//            list, money as DOUBLE (tests/support/shapes/keyless.sql)
//   nubora1, nubora2, nubora3  nubora's earlier schemas (tests/support/shapes/)
// CTest runs a test binary in another shape as a test of its own
// (nubora_test_shapes in tests/CMakeLists.txt); the database's name then
// ends in the shape's.
#pragma once

#include <mysql.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nubora::test {

struct ServerAccess {
    std::string host;
    unsigned port = 0;
    std::string user;
    std::string password;

    // Throws with a hint to run tools/test when the variables are missing.
    static ServerAccess fromEnvironment();
};

using Value = std::optional<std::string>; // nullopt is SQL NULL
using Row = std::vector<Value>;

// A plain connection over the MySQL C API; every failure throws
// std::runtime_error carrying the server's error text and the statement.
// A server that takes the connection and then never answers (hung, paused,
// a port that is not a server's) fails the connect, a statement or a write
// within its bound, with a message that says so: no test waits on it for
// the whole of CTest's limit.
class SqlConnection {
public:
    static constexpr unsigned kConnectTimeout = 10; // seconds, the greeting included
    static constexpr unsigned kReadTimeout = 60;    // for an answer to begin, each read
    static constexpr unsigned kWriteTimeout = 60;

    struct Options {
        std::string database;           // empty: none selected
        std::string charset = "latin1"; // the connection's character set
        bool multiStatements = false;   // for loading .sql files
        unsigned readTimeout = kReadTimeout;
    };

    SqlConnection(const ServerAccess& access, const Options& options);
    // The server, the account and its TLS settings of the [client] group
    // of a client option file (the administrator's NUBORA_TEST_ADMIN_CNF).
    SqlConnection(const std::string& optionFile, const Options& options);
    ~SqlConnection();
    SqlConnection(const SqlConnection&) = delete;
    SqlConnection& operator=(const SqlConnection&) = delete;

    void exec(std::string_view sql);
    // Runs a script of several statements (needs multiStatements).
    void execScript(std::string_view sql);
    std::vector<Row> rows(std::string_view sql);
    // The single value of a one-row, one-column result.
    Value scalar(std::string_view sql);
    // 'text' quoted and escaped by the client library for this connection.
    std::string quote(std::string_view text);
    unsigned warningCount();
    unsigned long long lastInsertId();
    unsigned long long affectedRows();

private:
    // Connects with what the option file gives, when one is named, else with 'access'.
    void connect(const ServerAccess& access, const std::string& optionFile, const Options& options);
    [[noreturn]] void fail(std::string_view sql);
    MYSQL* mysql_ = nullptr;
    unsigned readTimeout_ = kReadTimeout;
    std::chrono::steady_clock::time_point sent_; // of the statement under way
};

// The shape of this run: NUBORA_TEST_SHAPE, "nubora" when unset. An
// unknown name throws.
const std::string& testShape();
// Whether users and log of this run's shape have their `id` keys.
bool shapeHasUserKeys();
// The tables of a shape (a script of several statements).
std::string shapeScript(const std::string& shape);

// The test binary's own database, created on first use in the run's shape.
class TestDatabase {
public:
    static TestDatabase& instance();

    const std::string& name() const { return name_; }
    SqlConnection connect(const std::string& charset = "latin1", bool multiStatements = false);
    // Loads a .sql file of the source tree (path relative to its root) into the database.
    void load(const std::string& relativePath, const std::string& charset = "utf8mb4");

private:
    TestDatabase();
    ServerAccess access_;
    std::string name_;
};

std::string readSourceFile(const std::string& relativePath);
// UTF-8 to latin1, for checking the bytes that cross the wire.
std::string toLatin1(std::string_view utf8);

} // namespace nubora::test
