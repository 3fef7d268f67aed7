#include "connection.h"

#include "busy.h"
#include "connection_p.h"
#include "error.h"
#include "hostlookup.h"
#include "latin1.h"
#include "messages.h"

#include <QFile>

#include <errmsg.h>
#include <mysqld_error.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace nubora::data {

namespace {
QString cut(const QString& value) { return value.left(Connection::kPropertyWidth); }

// Latin-1 bytes of a connection property; a character without a byte
// cannot reach the server as typed, so it is refused by name.
std::string property(const QString& value)
{
    std::string bytes;
    char32_t bad = 0;
    if (!latin1::encode(value, bytes, &bad))
        throw Error(messages::notLatin1Text(bad));
    return bytes;
}

// The password's bytes for the server, in memory of their own; its
// characters never appear in a message.
Secret passwordBytes(const Secret& password)
{
    Secret bytes = Secret::ofSize(password.size());
    const std::optional<size_t> size = latin1::encodeUtf8(password.view(), bytes.buffer());
    if (!size)
        throw Error(messages::notLatin1Password());
    bytes.truncate(*size);
    return bytes;
}

// The first 255 characters of a UTF-8 text.
Secret cutPassword(const Secret& password)
{
    Secret cut(password);
    int characters = 0;
    for (size_t i = 0; i < cut.size(); ++i) {
        // A character starts at every byte that does not continue one.
        if ((static_cast<unsigned char>(cut.data()[i]) & 0xC0) != 0x80 && ++characters > Connection::kPropertyWidth) {
            cut.truncate(i);
            break;
        }
    }
    return cut;
}

unsigned parsePort(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        throw Error(messages::invalidInteger(text));
    if (value < 0 || value > 65535)
        throw Error(messages::invalidPort(text));
    return unsigned(value);
}
} // namespace

Connection::Connection() = default;

Connection::~Connection() { close(); }

void Connection::setHost(const QString& host) { host_ = cut(host); }
void Connection::setPort(const QString& port) { port_ = cut(port); }
void Connection::setDatabase(const QString& database) { database_ = cut(database); }
void Connection::setLogin(const QString& login) { login_ = cut(login); }
void Connection::setPassword(const Secret& password) { password_ = cutPassword(password); }

void Connection::setOtherHosts(const QStringList& hosts)
{
    otherHosts_.clear();
    for (const QString& host : hosts)
        otherHosts_ << cut(host);
    nextHost_ = 0;
}

QStringList Connection::hosts() const { return QStringList{host_} + otherHosts_; }

QString Connection::sessionHost() const { return hosts().value(qsizetype(sessionHost_)); }

void Connection::open()
{
    if (mysql_)
        return;
    trouble_ = Trouble::None;
    if (accountRefused_) {
        trouble_ = Trouble::AccountRefused;
        throw Error(messages::accountRefused(userAccount_));
    }
    // The profile's first host first, whichever host the last session was on.
    mysql_ = connectFrom(0);
    lost_ = false;
}

namespace {

// The failures after which the session is of no more use.
bool sessionLost(unsigned code)
{
    switch (code) {
    case CR_SERVER_GONE_ERROR: // "Server has gone away"
    case CR_SERVER_LOST:       // "Lost connection to server during query", a read or write timeout
    case CR_SERVER_LOST_EXTENDED:
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case ER_CONNECTION_KILLED: // KILL CONNECTION, or the server shutting down
    case ER_SERVER_SHUTDOWN:
    case CR_SSL_CONNECTION_ERROR: // the same, on an encrypted session
        return true;
    default:
        return false;
    }
}

// Whether the server has ended an idle session: its end of the connection
// is closed (the server stopped or was killed, or the session was killed)
// or reset. Looked at without waiting, before a statement goes: such a
// session would take the statement into its socket and only then fail it
// as lost, though the server never read it, and its write would have to be
// looked for as one that may have been stored. The protocol sends nothing
// to an idle session, so bytes waiting there are left for the statement to
// deal with.
bool endedByServer(MYSQL* m)
{
    const my_socket fd = mysql_get_socket(m);
#ifdef _WIN32
    // Windows' sockets have no per-call "don't wait": a look whether the
    // socket is readable at all comes first (a closed or reset end is).
    if (fd == INVALID_SOCKET)
        return false;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(fd, &readable);
    timeval now{0, 0};
    if (select(0, &readable, nullptr, nullptr, &now) != 1)
        return false;
    char byte = 0;
    const int got = ::recv(fd, &byte, 1, MSG_PEEK);
    if (got == 0)
        return true;
    const int error = got < 0 ? WSAGetLastError() : 0;
    return got < 0 && error != WSAEWOULDBLOCK && error != WSAEINTR;
#else
    if (fd < 0)
        return false;
    char byte = 0;
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0)
        return true;
    return got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
#endif
}

// A failed connect to one address that the next address may do better at.
bool networkFailure(unsigned code) { return code == CR_CONNECTION_ERROR || code == CR_CONN_HOST_ERROR; }

// A refusal of the account itself: its name or password, or the account
// locked or its password expired.
bool accountRefusal(unsigned code)
{
    switch (code) {
    case ER_ACCESS_DENIED_ERROR:
    case ER_ACCESS_DENIED_NO_PASSWORD_ERROR:
    case ER_ACCOUNT_HAS_BEEN_LOCKED:
    case ER_MUST_CHANGE_PASSWORD_LOGIN:
        return true;
    default:
        return false;
    }
}

// The value of each row's second column by its first, of a SHOW statement;
// nothing when the statement fails.
std::optional<std::vector<std::pair<std::string, std::string>>> shown(MYSQL* m, std::string_view sql)
{
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        return std::nullopt;
    MYSQL_RES* result = mysql_store_result(m);
    if (!result)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> rows;
    while (MYSQL_ROW row = mysql_fetch_row(result))
        if (mysql_num_fields(result) >= 2 && row[0] && row[1])
            rows.emplace_back(row[0], row[1]);
    mysql_free_result(result);
    return rows;
}

// Whether the server of 'm' serves its clients: it is no cluster node, or
// one that is in its cluster's majority and ready. Asked after a lock wait
// ran out: a node leaving its cluster, or left without a majority, gives
// up on a read that waits for the cluster with the same error as a row
// held by another session.
bool clusterServing(MYSQL* m)
{
    const auto on = shown(m, "SHOW GLOBAL VARIABLES LIKE 'wsrep\\_on'");
    if (!on || on->empty() || on->front().second != "ON")
        return true; // no cluster node, or the session can tell nothing
    const auto status = shown(m, "SHOW GLOBAL STATUS WHERE Variable_name IN ('wsrep_ready', 'wsrep_cluster_status')");
    if (!status)
        return false;
    bool ready = false, primary = false;
    for (const auto& [name, value] : *status) {
        ready = ready || (name == "wsrep_ready" && value == "ON");
        primary = primary || (name == "wsrep_cluster_status" && value == "Primary");
    }
    return ready && primary;
}

} // namespace

// The text of a failed statement. An encrypted session that breaks off (the
// server gone, a read timeout) fails with a TLS error of its own; the user
// reads the words of a plain session for it. A lock held elsewhere and a
// cluster without its majority read in nubora's words.
QString Connection::statementFailure(MYSQL* m)
{
    const unsigned code = mysql_errno(m);
    if (code == CR_SSL_CONNECTION_ERROR)
        return messages::lostConnection();
    if (code == ER_UNKNOWN_COM_ERROR) {
        trouble_ = Trouble::ClusterApart;
        return messages::clusterApart();
    }
    if (code == ER_LOCK_WAIT_TIMEOUT || code == ER_LOCK_DEADLOCK) {
        if (code == ER_LOCK_WAIT_TIMEOUT && !clusterServing(m)) {
            trouble_ = Trouble::ClusterApart;
            return messages::clusterApart();
        }
        trouble_ = Trouble::RowsHeld;
        return messages::rowsHeld();
    }
    return latin1::decode(mysql_error(m));
}

Connection::Endpoint Connection::endpoint(size_t index) const
{
    if (index == 0)
        return {host_, port_};
    // "name", "name:port", "[address]:port" or an IPv6 address without a port.
    const QString& entry = otherHosts_[qsizetype(index - 1)];
    if (entry.startsWith(u'[')) {
        const qsizetype close = entry.indexOf(u']');
        if (close > 0) {
            const QString rest = entry.mid(close + 1);
            if (rest.isEmpty())
                return {entry.mid(1, close - 1), port_};
            if (rest.startsWith(u':'))
                return {entry.mid(1, close - 1), rest.mid(1)};
        }
        return {entry, port_};
    }
    if (entry.count(u':') == 1) {
        const qsizetype colon = entry.indexOf(u':');
        return {entry.left(colon), entry.mid(colon + 1)};
    }
    return {entry, port_};
}

namespace {

// A host that does not take the session now (it is down, unreachable,
// shutting down, full, or a cluster node that serves no one yet): the next
// host of the profile is tried. Any other refusal (the account, the
// password, the database, the server's certificate) is the answer of a
// server that is up, and ends the attempt.
bool notServing(unsigned code)
{
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
    case CR_UNKNOWN_HOST:
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST: // no greeting within the connect timeout
    case CR_SERVER_LOST_EXTENDED:
    case ER_SERVER_SHUTDOWN:
    case ER_CONNECTION_KILLED:
    case ER_CON_COUNT_ERROR:   // "Too many connections"
    case ER_UNKNOWN_COM_ERROR: // a cluster node outside the cluster's majority
        return true;
    default:
        return false;
    }
}

// Who the server of a session is, as the nodes of one cluster tell each
// other apart: on one machine by their ports and addresses, on several by
// their host names, and by the names the cluster gives them. Empty when the
// statement fails, as it does on a cluster node that serves no one (out of
// the cluster's majority, or not yet in step with it: a read there waits
// for the cluster, and is refused).
std::string serverNames(MYSQL* m)
{
    static constexpr std::string_view sql =
        "SELECT VARIABLE_NAME, VARIABLE_VALUE FROM information_schema.GLOBAL_VARIABLES WHERE VARIABLE_NAME IN "
        "('HOSTNAME', 'PORT', 'BIND_ADDRESS', 'WSREP_NODE_NAME') ORDER BY VARIABLE_NAME";
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        return {};
    MYSQL_RES* result = mysql_store_result(m);
    if (!result)
        return {};
    std::string names;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        if (mysql_num_fields(result) >= 2 && row[0] && row[1])
            names += std::string(row[0]) + '=' + row[1] + ';';
    }
    mysql_free_result(result);
    return names.empty() ? std::string("?") : names;
}

} // namespace

MYSQL* Connection::connectHost(size_t index, std::optional<Clock::time_point> deadline, QString& refusal,
                               bool& serving) const
{
    using namespace std::chrono;
    const Endpoint at = endpoint(index);
    const unsigned port = parsePort(at.port);
    const std::string host = property(at.host), user = property(login_), database = property(database_);
    const Secret password = passwordBytes(password_);
    const QByteArray trusted = QFile::encodeName(trustedCertificates_);
    const std::string lockWaits = "SET SESSION innodb_lock_wait_timeout = " + std::to_string(lockWaitTimeout_) +
                                  ", SESSION lock_wait_timeout = " + std::to_string(lockWaitTimeout_);
    // What is left of a reconnect's time, in whole seconds, one at least.
    const auto left = [&](unsigned most) {
        if (!deadline)
            return most;
        const auto rest = duration_cast<seconds>(*deadline - Clock::now() + milliseconds(999)).count();
        return unsigned(std::clamp<long long>(rest, 1, most));
    };
    serving = false;

    BusyScope busy;
    const unsigned lookupLimit = left(kLookupTimeout);
    const HostLookup lookup = lookUpHost(host, seconds(lookupLimit));
    if (lookup.outcome == HostLookup::Outcome::TimedOut) {
        lastError_ = CR_UNKNOWN_HOST;
        refusal = messages::lookupTimedOut(at.host, lookupLimit);
        return nullptr;
    }
    if (lookup.outcome == HostLookup::Outcome::Unknown) {
        lastError_ = CR_UNKNOWN_HOST;
        refusal = messages::unknownHost(at.host, lookup.code);
        return nullptr;
    }

    // Each address in turn while the last one could not be reached at all.
    const size_t attempts = std::min<size_t>(lookup.addresses.size(), 3);
    for (size_t i = 0; i < attempts; ++i) {
        if (i > 0 && deadline && Clock::now() >= *deadline)
            break;
        MYSQL* m = mysql_init(nullptr);
        if (!m)
            throw Error(QStringLiteral("Out of memory"));
        mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
        const unsigned connectTimeout = left(kConnectTimeout), readTimeout = readTimeout_, writeTimeout = kWriteTimeout;
        mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
        mysql_options(m, MYSQL_OPT_READ_TIMEOUT, &readTimeout);
        mysql_options(m, MYSQL_OPT_WRITE_TIMEOUT, &writeTimeout);
        // Rows and tables another session holds are waited for only so
        // long, below the wait for an answer: part of the connect.
        mysql_options(m, MYSQL_INIT_COMMAND, lockWaits.c_str());
        // A lost session is reopened by nubora, never behind its back: the
        // client library's own reconnect would send the failed statement again.
        const my_bool reconnect = 0;
        mysql_options(m, MYSQL_OPT_RECONNECT, &reconnect);
        // Always TCP on the profile's port, "localhost" too (the client
        // library would take that for its local socket and drop the port).
        const unsigned tcp = MYSQL_PROTOCOL_TCP;
        mysql_options(m, MYSQL_OPT_PROTOCOL, &tcp);
        // TLS whenever the server offers it, before the password and the
        // first statement cross the network; plain with a server that
        // offers none, unless its certificate is to be checked.
        mysql_ssl_set(m, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!trusted.isEmpty()) {
            const my_bool verify = 1;
            mysql_options(m, MYSQL_OPT_SSL_CA, trusted.constData());
            mysql_options(m, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        }

        const std::string& address = lookup.addresses[i];
        if (mysql_real_connect(m, address.c_str(), user.c_str(), password.data(),
                               database.empty() ? nullptr : database.c_str(), port, nullptr, CLIENT_FOUND_ROWS)) {
            // The client library keeps a copy of the password for a
            // reconnect of its own, which nubora never asks for.
            if (m->passwd)
                wipe(m->passwd, std::strlen(m->passwd));
            lastError_ = 0;
            return m;
        }
        const unsigned code = mysql_errno(m);
        lastError_ = code;
        clusterRefused_ = clusterRefused_ || code == ER_UNKNOWN_COM_ERROR;
        // The text names the host as the profile gives it, not the address found for it.
        refusal = latin1::decode(mysql_error(m));
        if (address != host && networkFailure(code))
            refusal.replace(QString::fromLatin1(address), at.host);
        mysql_close(m);
        if (!networkFailure(code))
            break;
    }
    serving = !notServing(lastError_);
    return nullptr;
}

MYSQL* Connection::connectFrom(size_t first)
{
    const size_t count = size_t(otherHosts_.size()) + 1;
    first %= count;
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(kFailoverLimit);
    QString firstRefusal;
    QStringList others;
    clusterRefused_ = false;
    for (size_t k = 0; k < count; ++k) {
        const size_t index = (first + k) % count;
        // The first host waits as a single one does; the others only while
        // the reconnect has time left, and no longer than that.
        if (k > 0 && Clock::now() >= deadline)
            break;
        QString refusal;
        bool serving = false;
        MYSQL* m = connectHost(index, k > 0 ? std::optional(deadline) : std::nullopt, refusal, serving);
        std::string names;
        if (m && count > 1) {
            // The server's names, for awaitEnded: one statement after the
            // connect, only with more than one host. A server that cannot
            // answer it serves no one now: the next host is tried.
            names = serverNames(m);
            if (names.empty()) {
                lastError_ = mysql_errno(m);
                clusterRefused_ =
                    clusterRefused_ || lastError_ == ER_UNKNOWN_COM_ERROR || lastError_ == ER_LOCK_WAIT_TIMEOUT;
                refusal = latin1::decode(mysql_error(m));
                mysql_close(m);
                m = nullptr;
            }
        }
        if (m) {
            sessionHost_ = nextHost_ = index;
            serverNames_ = std::move(names);
            return m;
        }
        if (serving) {
            // A server that is up refused: its answer is the one to read.
            nextHost_ = index;
            throw Error(refusal);
        }
        // The next attempt goes on where this one stopped.
        nextHost_ = (index + 1) % count;
        if (k == 0)
            firstRefusal = refusal;
        else
            others << hosts().value(qsizetype(index));
    }
    // A node there that answered without serving, being cut off from its
    // cluster's majority: that is the cause the user reads.
    if (clusterRefused_) {
        trouble_ = Trouble::ClusterApart;
        throw Error(messages::clusterApart());
    }
    if (others.isEmpty())
        throw Error(firstRefusal);
    throw Error(messages::noOtherHostAnswered(firstRefusal, others));
}

bool Connection::refusedCredentials() const { return accountRefusal(lastError_); }

unsigned lastErrorNumber(const Connection& connection) { return connection.lastError_; }

void Connection::copySettings(const Connection& other)
{
    host_ = other.host_;
    otherHosts_ = other.otherHosts_;
    nextHost_ = 0;
    port_ = other.port_;
    database_ = other.database_;
    trustedCertificates_ = other.trustedCertificates_;
    readTimeout_ = other.readTimeout_;
    lockWaitTimeout_ = other.lockWaitTimeout_;
}

void Connection::takeOverSession(Connection& other)
{
    if (this == &other)
        return;
    close();
    mysql_ = std::exchange(other.mysql_, nullptr);
    lost_ = std::exchange(other.lost_, false);
    sessionHost_ = other.sessionHost_;
    nextHost_ = other.nextHost_;
    serverNames_ = std::exchange(other.serverNames_, std::string());
    login_ = other.login_;
    password_ = other.password_;
    lastSent_ = other.lastSent_;
    userAccount_ = true;
    accountRefused_ = false;
    trouble_ = Trouble::None;
}

void Connection::close()
{
    if (!mysql_)
        return;
    BusyScope busy;
    mysql_close(mysql_);
    mysql_ = nullptr;
    lost_ = false;
    serverNames_.clear();
}

MYSQL* Connection::requireSession(const QString& who) const
{
    if (accountRefused_)
        throw Error(messages::onBehalfOf(who, messages::accountRefused(userAccount_)));
    if (!mysql_)
        throw Error(messages::onBehalfOf(who, messages::notConnected()));
    return mysql_;
}

MYSQL* Connection::session(const QString& who)
{
    if (accountRefused_) {
        trouble_ = Trouble::AccountRefused;
        throw Error(messages::onBehalfOf(who, messages::accountRefused(userAccount_)));
    }
    MYSQL* m = requireSession(who);
    if (!lost_ && endedByServer(m))
        lost_ = true; // the statement goes on a new session, never on this one
    if (!lost_)
        return m;
    const size_t before = sessionHost_;
    MYSQL* fresh = nullptr;
    try {
        // The host of the lost session first, then the others in turn.
        fresh = connectFrom(nextHost_);
    } catch (const Error& error) {
        if (!refusedCredentials())
            throw Error(messages::onBehalfOf(who, error.message()));
        // The server no longer takes the account: given up on for good.
        accountRefused_ = true;
        trouble_ = Trouble::AccountRefused;
        {
            BusyScope busy;
            mysql_close(m);
        }
        mysql_ = nullptr;
        serverNames_.clear();
        throw Error(messages::onBehalfOf(who, messages::accountRefused(userAccount_)));
    }
    {
        BusyScope busy;
        mysql_close(m); // stored results do not need the session they came from
    }
    mysql_ = fresh;
    lost_ = false;
    if (sessionHost_ != before && moved_)
        moved_();
    return fresh;
}

void Connection::noteFailure(MYSQL* m, unsigned code)
{
    if (m != mysql_)
        return;
    if (sessionLost(code))
        lost_ = true;
    // A cluster node cut off from the cluster's majority refuses every
    // statement, before running it, or gives up on a read that waits for
    // the cluster; with other hosts to go to, the next statement goes on
    // with the next one.
    if (trouble_ == Trouble::ClusterApart && !otherHosts_.isEmpty()) {
        lost_ = true;
        nextHost_ = (sessionHost_ + 1) % size_t(otherHosts_.size() + 1);
    }
}

MYSQL_RES* query(Connection& connection, std::string_view sql, const QString& who)
{
    connection.trouble_ = Connection::Trouble::None;
    MYSQL* m = connection.session(who);
    connection.lastSent_ = {mysql_thread_id(m), std::chrono::steady_clock::now(), connection.serverNames_};
    BusyScope busy;
    const auto fail = [&] {
        const unsigned code = mysql_errno(m);
        const QString text = connection.statementFailure(m);
        connection.lastError_ = code;
        connection.noteFailure(m, code);
        return Error(messages::onBehalfOf(who, text));
    };
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throw fail();
    MYSQL_RES* result = mysql_store_result(m);
    if (!result && mysql_field_count(m) != 0)
        throw fail();
    return result;
}

void Connection::execute(std::string_view sql, const QString& who)
{
    if (MYSQL_RES* result = query(*this, sql, who))
        mysql_free_result(result);
}

std::optional<std::string> firstValue(Connection& connection, std::string_view sql, const QString& who, unsigned column)
{
    MYSQL_RES* result = query(connection, sql, who);
    if (!result)
        return std::nullopt;
    std::optional<std::string> value;
    if (MYSQL_ROW row = mysql_fetch_row(result); row && column < mysql_num_fields(result))
        value = row[column] ? std::string(row[column], mysql_fetch_lengths(result)[column]) : std::string();
    mysql_free_result(result);
    return value;
}

namespace {
// The first value of a statement's first row, as a number; 0 without one.
double firstNumber(Connection& connection, std::string_view sql, unsigned column, const QString& who)
{
    return std::strtod(firstValue(connection, sql, who, column).value_or(std::string()).c_str(), nullptr);
}
} // namespace

void Connection::awaitEnded(const Sent& sent, const QString& who)
{
    if (sent.session == 0)
        return;
    // Sent on another node of the cluster than the one this session is on
    // (the profile names several hosts, and the reconnect went on to the
    // next because the statement's node did not answer): its thread is
    // beyond reach, and its id means nothing here (every node numbers its
    // own threads), so it is not looked for. Nor need it be: a node commits
    // a write only once the whole cluster has certified it, in the one
    // order every node applies, so the write has either reached the
    // cluster, and is committed on every node (a causal read here sees it:
    // wsrep_sync_wait), or it never will be: a node cut off from the
    // cluster's majority commits nothing, and rolls back what it had open
    // when it joins again. What the caller then reads of the table is what
    // the lost statement left. (A node that only this workstation can no
    // longer reach, while it stays in the cluster, could still commit a
    // write that waits there on a lock; nubora's writes are single rows
    // found by their key, so this needs such a wait to outlast the answer's
    // timeout and the connect's.)
    if (!sent.server.empty()) {
        session(who);
        if (serverNames_ != sent.server)
            return;
    }
    // A server up for less time than has passed since the statement was sent
    // has restarted since: the statement ended with the old server, and its
    // thread id may now belong to another session. Uptime counts whole
    // seconds; a restart within a second of the send is waited for as if
    // none happened.
    const double uptime = firstNumber(*this, "SHOW GLOBAL STATUS LIKE 'Uptime'", 1, who);
    if (uptime + 1 <= std::chrono::duration<double>(Clock::now() - sent.at).count())
        return;
    const std::string running =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(sent.session) +
        " AND ID <> CONNECTION_ID()";
    const Clock::time_point deadline = Clock::now() + std::chrono::seconds(readTimeout_);
    while (firstNumber(*this, running, 0, who) > 0) {
        if (Clock::now() >= deadline)
            throw Error(messages::onBehalfOf(who, messages::earlierWriteRunning()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

std::uint64_t Connection::affectedRows() const { return mysql_ ? mysql_affected_rows(mysql_) : 0; }
std::uint64_t Connection::insertId() const { return mysql_ ? mysql_insert_id(mysql_) : 0; }

std::string Connection::quote(std::string_view bytes) const
{
    MYSQL* m = requireSession(QString());
    std::string out(bytes.size() * 2 + 3, '\0');
    out[0] = '\'';
    const unsigned long n = mysql_real_escape_string(m, out.data() + 1, bytes.data(), bytes.size());
    out[n + 1] = '\'';
    out.resize(n + 2);
    return out;
}

} // namespace nubora::data
