// The one connection of a running nubora (the main window's db1), over the
// MySQL C API. Every dataset of every window talks to the server through it.
//
// Connecting opens one session with the database selected, latin1 as the
// session's character set (a client option, not a statement) and the
// found-rows flag, so that an UPDATE reports the rows it matched: saving a
// value that is already stored is not taken for a lost row. Nothing is sent
// after the connect: no database selection, no character-set or
// transaction statement. The session stays in the server's auto-commit.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

// The client library's session and result; only the data layer's sources
// see their insides (connection_p.h).
struct st_mysql;
struct st_mysql_res;

namespace nubora::data {

class Connection {
public:
    Connection();
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Connection properties; each is cut to 255 characters when set.
    static constexpr int kPropertyWidth = 255;
    void setHost(const QString& host);
    void setPort(const QString& port);       // text, "3306" by default
    void setDatabase(const QString& database);
    void setLogin(const QString& login);
    void setPassword(const QString& password);
    const QString& host() const { return host_; }
    const QString& port() const { return port_; }
    const QString& database() const { return database_; }
    const QString& login() const { return login_; }

    // Opens the session. Does nothing when connected. A port that is not a
    // whole number fails with "'%s' is not a valid integer value"; a refused
    // connect fails with the client library's text and leaves the
    // connection closed.
    void open();
    void close();
    bool isConnected() const { return mysql_ != nullptr; }

    // One statement, one round trip, its rows (if any) dropped. Failures
    // read "who: server text". Datasets read rows through query()
    // (connection_p.h).
    void execute(std::string_view sql, const QString& who);
    std::uint64_t affectedRows() const;
    std::uint64_t insertId() const;

    // 'bytes' (latin1) as a quoted string literal, escaped by the client library.
    std::string quote(std::string_view bytes) const;

private:
    friend st_mysql_res* query(Connection& connection, std::string_view sql, const QString& who);
    st_mysql* requireSession(const QString& who) const;

    QString host_;
    QString port_ = QStringLiteral("3306");
    QString database_;
    QString login_;
    QString password_;
    st_mysql* mysql_ = nullptr;
};

} // namespace nubora::data
