// The one connection of a running nubora (the main window's db1), over the
// MySQL C API. Every dataset of every window talks to the server through it.
//
// Connecting opens one session with the database selected, latin1 as the
// session's character set (a client option, not a statement) and the
// found-rows flag, so that an UPDATE reports the rows it matched: saving a
// value that is already stored is not taken for a lost row. Nothing is sent
// after the connect (but the server's names with several hosts, below): no
// database selection, no character-set or transaction statement; the
// connect itself sets the session's lock waits (below). The session stays
// in the server's auto-commit.
// The session is encrypted (TLS) whenever the server offers it, and plain
// with a server that offers no TLS; the server's certificate is not
// checked. With trusted certificates set (setTrustedCertificates), TLS is
// required and the server's certificate must be signed by one of them and
// name the address connected to: a server that offers no TLS, or another
// certificate, is refused with the client library's text.
//
// No wait is without limit: the host name is looked up within
// kLookupTimeout, the connect (TCP and the server's greeting) within
// kConnectTimeout, and each read or write of a statement within
// kReadTimeout / kWriteTimeout, so that a hung server or network gives an
// error instead of a frozen window.
//
// A lost session (the server restarted, was killed, hung past the timeout,
// or the network went away) fails its statement as usual, and the
// connection remembers it. The next statement first opens a new session
// with the same properties, one attempt; when that fails the statement
// fails with the connect error and the next one tries again. A session
// that the server has already ended while it was idle (a stop, a restart,
// a kill: its end of the connection is closed) is found so before a
// statement goes, and the statement goes on a new session instead, or
// fails with the connect error without having been sent. A statement is
// never sent again on its own: one that may have run is the caller's to
// repeat. Datasets keep their rows and pending changes, which live on the
// client, across a new session.
//
// Several hosts. A profile may name further hosts of the same cluster
// (setOtherHosts), each a node that takes reads and writes. A connect
// tries the hosts in turn until one takes the session: open() from Host,
// the profile's first host, and the reconnect of a lost session from the
// host that session was on, then the next ones, coming round to the first
// after the last. A host moves the attempt on when it does not take the
// session (it cannot be looked up or reached, does not greet, is shutting
// down, is full, or serves no one: a node outside its cluster's majority,
// or not yet in step with it); a server that answers with a refusal
// (the account, the password, the database, its certificate) ends it with
// that refusal. The first host tried waits as a single host does; the
// others only while kFailoverLimit seconds have not passed since the
// connect began, their waits cut to what is left of them, so a connect
// over several hosts takes at most about 20 s (a single host whose name
// gives one address waits at most 5 s + 10 s, as ever). When none takes
// it, the error is the first host's, naming the others tried; the next
// connect goes on with the host after the last one tried. With several
// hosts, one statement follows each connect: it reads the server's names
// (host name, port, address, node name), so that a write whose answer was
// lost on one node is not waited for on another (awaitEnded); a node that
// cannot answer it serves no one. A statement refused by a node cut off
// from the cluster's majority leaves the session as lost, and the next
// statement goes on with the next host.
//
// A statement whose answer was lost may still run on the server: the old
// session's thread goes on until it reads that its client is gone. Before
// repeating a write, the caller waits for that thread (awaitEnded), so that
// what it then reads of the table is what the lost statement left.
//
// Rows another session holds. Every session of nubora waits at most
// kLockWaitTimeout for a row or table that another session has locked
// (the session's innodb_lock_wait_timeout and lock_wait_timeout, set by the
// client library as part of the connect), well below the wait for an
// answer: a transaction left open elsewhere fails nubora's statement as a
// lock, with nubora's own words for it (Trouble::RowsHeld), never as a lost
// session. That setting is the one statement the connect itself sends.
//
// A cluster without its majority. A node that is cut off from the others,
// or left alone when most of them went at once, refuses every statement,
// or gives up on a read that waits for the cluster; nubora says so in its
// own words (Trouble::ClusterApart), not in the server's, whether the
// statement or the connect met it.
//
// An account the server no longer takes. When the reconnect of a session
// is refused for its account (removed, its password changed, locked), the
// connection gives up on it for good: no statement and no connect goes to
// the server any more (a stale password tried again and again could lock
// the account), and each fails at once with nubora's words for it
// (accountRefused()). Only a session taken over from another connection
// (a new sign-in) ends that state.
#pragma once

#include "secret.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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

    // Seconds of waiting on the name service and the server.
    static constexpr unsigned kLookupTimeout = 5;
    static constexpr unsigned kConnectTimeout = 10;
    static constexpr unsigned kReadTimeout = 20;
    static constexpr unsigned kWriteTimeout = 20;
    // Past its first host, a connect tries further hosts only until this
    // many seconds have passed since it began, and cuts their waits to what
    // is left.
    static constexpr unsigned kFailoverLimit = 20;
    // The wait for a row or table that another session holds.
    static constexpr unsigned kLockWaitTimeout = 10;
    static_assert(kLockWaitTimeout < kReadTimeout, "a held lock must fail as a lock, not as a lost answer");
    // The wait for an answer, kReadTimeout unless set (a test shortens it);
    // takes effect at the next connect.
    void setReadTimeout(unsigned seconds) { readTimeout_ = seconds; }
    // The wait for a held lock, kLockWaitTimeout unless set (a test shortens
    // it, or lengthens it past a shortened read timeout); takes effect at
    // the next connect.
    void setLockWaitTimeout(unsigned seconds) { lockWaitTimeout_ = seconds; }
    unsigned lockWaitTimeout() const { return lockWaitTimeout_; }

    // Connection properties; each is cut to 255 characters when set. The
    // password is kept as a Secret for the reconnects and readable by no one.
    static constexpr int kPropertyWidth = 255;
    void setHost(const QString& host);
    void setPort(const QString& port); // text, "3306" by default
    void setDatabase(const QString& database);
    void setLogin(const QString& login);
    // Further hosts of the same cluster, tried in turn after Host (see
    // above). Each is a host name or address, with a port of its own as
    // "host:port" ("[address]:port" for an IPv6 address), else on Port;
    // each is cut to 255 characters.
    void setOtherHosts(const QStringList& hosts);
    const QStringList& otherHosts() const { return otherHosts_; }
    // Host, then the other hosts.
    QStringList hosts() const;
    // The entry of hosts() that the session is on, or was last on.
    QString sessionHost() const;
    void setPassword(const Secret& password);
    const QString& host() const { return host_; }
    const QString& port() const { return port_; }
    const QString& database() const { return database_; }
    const QString& login() const { return login_; }
    // A PEM file of the certificates (or certification authorities) that
    // the server's certificate must be signed by; empty: none checked.
    void setTrustedCertificates(const QString& file) { trustedCertificates_ = file; }
    const QString& trustedCertificates() const { return trustedCertificates_; }

    // Opens the session. Does nothing when connected. A port that is not a
    // whole number fails with "'%s' is not a valid integer value"; a refused
    // connect fails with the client library's text and leaves the
    // connection closed.
    void open();
    void close();
    // Opened and not closed since; the session may have been lost meanwhile.
    bool isConnected() const { return mysql_ != nullptr; }
    // The last statement found the session gone; the next one reconnects.
    bool isLost() const { return lost_; }
    // The last connect was refused for its account name or password, or
    // for an account that is locked or whose password expired (not for the
    // network, the server or the database).
    bool refusedCredentials() const;

    // What the last statement or connect ran into, where nubora tells it in
    // words of its own; None after a statement that ran, and for any other
    // failure (whose text is the server's or the client library's).
    enum class Trouble {
        None,
        RowsHeld,       // another session held the rows past kLockWaitTimeout
        ClusterApart,   // the server is a cluster node without its majority
        AccountRefused, // the reconnect was refused for the account (below)
    };
    Trouble trouble() const { return trouble_; }
    // The reconnect of this connection's session was refused for its
    // account: nothing goes to the server any more (see above).
    bool accountRefused() const { return accountRefused_; }

    // Called after a statement went on a new session on another host than
    // the one before (a move to another node of the cluster); sessionHost()
    // names the new one. Not for open().
    void setMovedHandler(std::function<void()> moved) { moved_ = std::move(moved); }

    // Host, port, database, trusted certificates, read timeout and lock
    // wait of 'other'; neither account nor password. Takes effect at the
    // next connect.
    void copySettings(const Connection& other);
    // Goes on with the session of 'other', connected under an account of
    // its own: this connection's session closes, and every statement and
    // reconnect from now on runs under that account (userAccount()).
    // 'other' is left closed.
    void takeOverSession(Connection& other);
    // The session runs under the signed-in user's own server account.
    bool userAccount() const { return userAccount_; }

    // One statement, one round trip, its rows (if any) dropped. Failures
    // read "who: server text". Datasets read rows through query()
    // (connection_p.h).
    void execute(std::string_view sql, const QString& who);
    std::uint64_t affectedRows() const;
    std::uint64_t insertId() const;

    // The last statement sent: the server's thread id of the session that
    // sent it, and when. Read after a failure, it names the statement whose
    // answer was lost.
    struct Sent {
        std::uint64_t session = 0;
        std::chrono::steady_clock::time_point at;
        std::string server; // the server's names, read only with several hosts
    };
    const Sent& lastSent() const { return lastSent_; }
    // Reconnects when needed, then waits until the statement 'sent' has
    // ended on the server: its session's thread is gone, or the server has
    // restarted since it was sent. A statement sent to another node of the
    // cluster than the one the session is on now is not waited for: it has
    // been committed on every node or never will be (connection.cpp). Polls the server's process list, for as
    // long as an answer may take; still running then: "who: " and a message
    // that the earlier attempt is still being stored, and the caller tries
    // again later. The session's own threads are visible to it without any
    // privilege.
    void awaitEnded(const Sent& sent, const QString& who);

    // 'bytes' (latin1) as a quoted string literal, escaped by the client library.
    std::string quote(std::string_view bytes) const;

private:
    friend st_mysql_res* query(Connection& connection, std::string_view sql, const QString& who);
    friend unsigned lastErrorNumber(const Connection& connection);
    using Clock = std::chrono::steady_clock;
    st_mysql* requireSession(const QString& who) const;
    // The session for a statement, reconnecting a lost one first.
    st_mysql* session(const QString& who);
    // Host and port of entry 'index' of hosts().
    struct Endpoint {
        QString host;
        QString port;
    };
    Endpoint endpoint(size_t index) const;
    // A new session on host 'index', its waits cut to 'deadline' when one
    // is given; nullptr with the refusal's text when refused, 'serving'
    // telling whether the server answered (a refused account, say) rather
    // than did not take the session at all. A port that is no whole number
    // and a property without Latin-1 bytes throw.
    st_mysql* connectHost(size_t index, std::optional<Clock::time_point> deadline, QString& refusal,
                          bool& serving) const;
    // A new session on the first host of hosts() from 'first' on that
    // takes it (above); throws the connect error.
    st_mysql* connectFrom(size_t first);
    // Notes a failure 'code' of 'm': a lost session is reopened before the next statement.
    void noteFailure(st_mysql* m, unsigned code);
    // The text of the failed statement of 'm', in nubora's words where it
    // has some (trouble_ says which).
    QString statementFailure(st_mysql* m);

    QString host_;
    QStringList otherHosts_;
    size_t sessionHost_ = 0;  // the entry of hosts() the session is on
    size_t nextHost_ = 0;     // where a reconnect starts
    std::string serverNames_; // of the session's server, with several hosts
    QString port_ = QStringLiteral("3306");
    QString database_;
    QString login_;
    Secret password_;
    QString trustedCertificates_;
    st_mysql* mysql_ = nullptr;
    bool lost_ = false;
    bool userAccount_ = false;
    bool accountRefused_ = false;
    mutable unsigned lastError_ = 0;      // the client library's number of the last failure
    mutable bool clusterRefused_ = false; // the last connect met a cluster node without its majority
    Trouble trouble_ = Trouble::None;
    unsigned readTimeout_ = kReadTimeout;
    unsigned lockWaitTimeout_ = kLockWaitTimeout;
    std::function<void()> moved_;
    Sent lastSent_;
};

} // namespace nubora::data
