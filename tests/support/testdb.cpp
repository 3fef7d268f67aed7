/*
 * Gives tests their database access: a thin wrapper over the MariaDB C client that turns errors
 * into exceptions, and a database per test binary, built afresh on first use. Server and account
 * come from environment variables, the table layout from the shape that NUBORA_TEST_SHAPE names.
 * TestDatabase drops and recreates its database, then runs the shape's script over a connection
 * that accepts several statements at once. Each statement notes when it was sent, so that a
 * failure can tell a server that stayed silent from one that refused.
 */
#include "testdb.h"

#include <errmsg.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace nubora::test {

namespace {

// An empty variable counts as unset, so the failure names the variable rather than showing up
// later as a failed connect.
std::string requireEnv(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        throw std::runtime_error(std::string(name) +
                                 " is not set: database tests run against the private server of tools/test");
    }
    return value;
}

} // namespace

ServerAccess ServerAccess::fromEnvironment()
{
    ServerAccess access;
    access.host = requireEnv("NUBORA_TEST_HOST");
    const std::string port = requireEnv("NUBORA_TEST_PORT");
    access.port = static_cast<unsigned>(std::stoul(port));
    access.user = requireEnv("NUBORA_TEST_USER");
    access.password = requireEnv("NUBORA_TEST_PASSWORD");
    return access;
}

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// What a failure after a wait as long as its bound was: the server's
// silence, not its refusal.
std::string silence(Clock::time_point start, unsigned bound)
{
    // Half a second of slack, as the client may give up slightly early: with a bound of 10 s, a
    // failure after 9.6 s counts as silence and one after 3 s does not.
    if (secondsSince(start) < bound - 0.5)
        return {};
    return " (no answer within the test session's " + std::to_string(bound) + " s)";
}

} // namespace

// The read timeout is kept in a member because fail() compares against it long after the options
// are gone.
SqlConnection::SqlConnection(const ServerAccess& access, const Options& options) : readTimeout_(options.readTimeout)
{
    connect(access, {}, options);
}

// Host, user and password are left empty here; the client library takes them from the option file.
SqlConnection::SqlConnection(const std::string& optionFile, const Options& options) : readTimeout_(options.readTimeout)
{
    connect({}, optionFile, options);
}

void SqlConnection::connect(const ServerAccess& access, const std::string& optionFile, const Options& options)
{
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr)
        throw std::runtime_error("mysql_init failed");
    // Options take effect at mysql_real_connect, so all of them are set before it. The character
    // set also governs how quote() escapes.
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, options.charset.c_str());
    const unsigned connectTimeout = kConnectTimeout, writeTimeout = kWriteTimeout;
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_options(mysql_, MYSQL_OPT_READ_TIMEOUT, &readTimeout_);
    mysql_options(mysql_, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
    // A test's own session for setting up and checking outlives a restart
    // of the server under test.
    const my_bool reconnect = 1;
    mysql_options(mysql_, MYSQL_OPT_RECONNECT, &reconnect);
    // Without this flag the server rejects a text of several statements, so execScript needs a
    // connection opened with multiStatements.
    const unsigned long flags = options.multiStatements ? CLIENT_MULTI_STATEMENTS : 0;
    const bool fromFile = !optionFile.empty();
    if (fromFile) {
        mysql_options(mysql_, MYSQL_READ_DEFAULT_FILE, optionFile.c_str());
        mysql_options(mysql_, MYSQL_READ_DEFAULT_GROUP, "client");
    }
    // With an option file, what it leaves out is the client library's default.
    const auto given = [fromFile](const std::string& value) { return fromFile ? nullptr : value.c_str(); };
    const Clock::time_point start = Clock::now();
    if (mysql_real_connect(mysql_, given(access.host), given(access.user), given(access.password),
                           options.database.empty() ? nullptr : options.database.c_str(), access.port, nullptr,
                           flags) == nullptr) {
        // The message is copied first, since closing frees the handle it lives in. The close has
        // to happen here: a constructor that throws never reaches the destructor.
        const std::string error = mysql_error(mysql_);
        mysql_close(mysql_);
        const std::string server =
            fromFile ? "the server of " + optionFile : access.host + ":" + std::to_string(access.port);
        throw std::runtime_error("connect to " + server + " failed: " + error + silence(start, kConnectTimeout));
    }
}

SqlConnection::~SqlConnection() { mysql_close(mysql_); }

void SqlConnection::fail(std::string_view sql)
{
    // Scripts can be very long; the first 300 bytes are enough to recognise one.
    std::string shown(sql.substr(0, 300));
    // Only a lost connection can mean a timeout. A statement the server refused, however slowly,
    // keeps its plain message.
    const std::string silent = mysql_errno(mysql_) == CR_SERVER_LOST ? silence(sent_, readTimeout_) : "";
    throw std::runtime_error(std::string(mysql_error(mysql_)) + silent + "\n  in: " + shown);
}

void SqlConnection::exec(std::string_view sql)
{
    sent_ = Clock::now();
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0)
        fail(sql);
    // A result has to be fetched even if nobody wants it, or the next statement on this connection
    // fails as out of sync.
    if (MYSQL_RES* result = mysql_store_result(mysql_))
        mysql_free_result(result);
}

// Runs several statements sent as one text. The first one's error comes from the query call, those
// of later ones from mysql_next_result, and the server stops at the first that fails. The message
// shows the start of the whole script, not the failing statement.
void SqlConnection::execScript(std::string_view sql)
{
    sent_ = Clock::now();
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0)
        fail(sql);
    for (;;) {
        if (MYSQL_RES* result = mysql_store_result(mysql_))
            mysql_free_result(result);
        // 0 means another result is waiting, -1 that there are no more, and a positive value that
        // the next statement failed.
        const int next = mysql_next_result(mysql_);
        if (next == -1)
            break;
        if (next > 0)
            fail(sql);
    }
}

std::vector<Row> SqlConnection::rows(std::string_view sql)
{
    sent_ = Clock::now();
    if (mysql_real_query(mysql_, sql.data(), sql.size()) != 0)
        fail(sql);
    MYSQL_RES* result = mysql_store_result(mysql_);
    if (result == nullptr) {
        // No result is normal for a statement such as INSERT, which has no columns. With columns
        // announced, it means that fetching the rows failed.
        if (mysql_field_count(mysql_) != 0)
            fail(sql);
        return {};
    }
    std::vector<Row> out;
    const unsigned columns = mysql_num_fields(result);
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        // The lengths keep values with NUL bytes whole. They hold for the current row only, so
        // they are asked for again each time.
        const unsigned long* lengths = mysql_fetch_lengths(result);
        Row& r = out.emplace_back();
        for (unsigned c = 0; c < columns; ++c) {
            if (row[c] == nullptr)
                r.emplace_back(std::nullopt);
            else
                r.emplace_back(std::string(row[c], lengths[c]));
        }
    }
    mysql_free_result(result);
    return out;
}

// Exactly one row of one column, else it throws. An SQL NULL is a valid answer and comes back as
// an empty Value.
Value SqlConnection::scalar(std::string_view sql)
{
    const auto result = rows(sql);
    if (result.size() != 1 || result[0].size() != 1) {
        throw std::runtime_error("expected one value from: " + std::string(sql));
    }
    return result[0][0];
}

std::string SqlConnection::quote(std::string_view text)
{
    // Room for the worst case, every byte escaped to two, plus the quotes and the NUL the library
    // writes. For it's that is 11 bytes; the escaped text takes 5, the resize keeps 6 with the
    // opening quote, and the closing one makes 7.
    std::string out(text.size() * 2 + 3, '\0');
    out[0] = '\'';
    const unsigned long n = mysql_real_escape_string(mysql_, out.data() + 1, text.data(), text.size());
    out.resize(n + 1);
    out += '\'';
    return out;
}

// This and the next two speak of the connection's latest statement, so ask before running another.
unsigned SqlConnection::warningCount() { return mysql_warning_count(mysql_); }
unsigned long long SqlConnection::lastInsertId() { return mysql_insert_id(mysql_); }
unsigned long long SqlConnection::affectedRows() { return mysql_affected_rows(mysql_); }

const std::string& testShape()
{
    // Read once; a later change of the variable has no effect in this process. If the name is
    // unknown the exception leaves the static unset, and the next call tries again.
    static const std::string shape = [] {
        const char* value = std::getenv("NUBORA_TEST_SHAPE");
        std::string name = value && *value ? value : "nubora";
        shapeScript(name); // an unknown shape fails at once
        return name;
    }();
    return shape;
}

// SignedInMain relies on this to decide whether a login record can be found by its id.
bool shapeHasUserKeys() { return testShape() != "keyless"; }

std::string shapeScript(const std::string& shape)
{
    if (shape == "nubora")
        return readSourceFile("data/schema.sql");
    // The name is matched against the list before it becomes part of a path.
    for (const char* known : {"keyless", "nubora1", "nubora2", "nubora3"})
        if (shape == known)
            return readSourceFile("tests/support/shapes/" + shape + ".sql");
    throw std::runtime_error("NUBORA_TEST_SHAPE: no shape '" + shape +
                             "' (nubora, keyless, nubora1, nubora2, nubora3)");
}

// The database is created on the first call, so tests that never ask for it need no server.
TestDatabase& TestDatabase::instance()
{
    static TestDatabase database;
    return database;
}

TestDatabase::TestDatabase() : access_(ServerAccess::fromEnvironment())
{
    // Named after the test binary, so that binaries running side by side never share one.
    name_ = "nbt_";
#ifdef _WIN32
    // "connection_test.exe": nbt_connection_test_exe, never the database of
    // the Linux binary of the same test on the same server.
    std::string program = _pgmptr ? _pgmptr : "test";
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name.
    program = program.substr(program.find_last_of("\\/") + 1);
    // Lowered first, because the loop below would turn capitals into underscores.
    for (char& c : program)
        c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const char* shortName = program.c_str();
#else
    const char* shortName = program_invocation_short_name;
#endif
    for (const char* c = shortName; *c != '\0'; ++c) {
        // Anything but a-z and 0-9 becomes an underscore, so menu-test gives nbt_menu_test, and no
        // backtick can end the quoted name early.
        const bool plain = (*c >= 'a' && *c <= 'z') || (*c >= '0' && *c <= '9');
        name_ += plain ? *c : '_';
    }
    // Runs of the same binary on different shapes get separate databases.
    if (testShape() != "nubora")
        name_ += "_" + testShape();
    // Connects without naming a database, as it may not exist yet. Dropping first clears what an
    // earlier run left behind.
    SqlConnection admin(access_, {});
    admin.exec("DROP DATABASE IF EXISTS `" + name_ + "`");
    admin.exec("CREATE DATABASE `" + name_ + "` CHARACTER SET latin1");
    connect("latin1", true).execScript(shapeScript(testShape()));
}

SqlConnection TestDatabase::connect(const std::string& charset, bool multiStatements)
{
    return SqlConnection(access_, {name_, charset, multiStatements});
}

// The charset must be the one the file is written in, because its bytes go to the server
// unconverted.
void TestDatabase::load(const std::string& relativePath, const std::string& charset)
{
    SqlConnection loader = connect(charset, true);
    loader.execScript(readSourceFile(relativePath));
}

std::string readSourceFile(const std::string& relativePath)
{
    const std::string path = std::string(NUBORA_SOURCE_DIR) + "/" + relativePath;
    // Binary mode keeps the bytes as they are on Windows too, where text mode would change line
    // ends.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Converts UTF-8 to one byte per character and throws on anything above U+00FF, or on a two-byte
// lead at the very end of the text.
std::string toLatin1(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        // Plain char may be signed; as a negative number, a byte such as 0xC3 would pass the ASCII
        // test.
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size() && c <= 0xC3) {
            // Five bits of the lead byte and six of the next make the character: ñ is C3 B1, so 3
            // << 6 is C0, and with 31 it gives F1. C3 is the highest lead whose result still fits
            // in a byte.
            const auto d = static_cast<unsigned char>(utf8[++i]);
            out += static_cast<char>(((c & 0x1F) << 6) | (d & 0x3F));
        } else {
            throw std::runtime_error("not a latin1 character in: " + std::string(utf8));
        }
    }
    return out;
}

} // namespace nubora::test
