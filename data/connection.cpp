#include "connection.h"

#include "busy.h"
#include "connection_p.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"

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
void Connection::setPassword(const QString& password) { password_ = cut(password); }

void Connection::open()
{
    if (mysql_)
        return;
    const unsigned port = parsePort(port_);
    const std::string host = property(host_), user = property(login_), password = property(password_),
                      database = property(database_);

    MYSQL* m = mysql_init(nullptr);
    if (!m)
        throw Error(QStringLiteral("Out of memory"));
    mysql_options(m, MYSQL_SET_CHARSET_NAME, "latin1");
    const unsigned timeout = 15;   // seconds; an unreachable host fails instead of hanging
    mysql_options(m, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);

    MYSQL* connected = nullptr;
    {
        BusyScope busy;
        connected = mysql_real_connect(m, host.c_str(), user.c_str(), password.c_str(),
                                       database.empty() ? nullptr : database.c_str(), port, nullptr,
                                       CLIENT_FOUND_ROWS);
    }
    if (!connected) {
        const QString text = latin1::decode(mysql_error(m));
        mysql_close(m);
        throw Error(text);
    }
    mysql_ = m;
}

void Connection::close()
{
    if (!mysql_)
        return;
    BusyScope busy;
    mysql_close(mysql_);
    mysql_ = nullptr;
}

MYSQL* Connection::requireSession(const QString& who) const
{
    if (!mysql_)
        throw Error(messages::onBehalfOf(who, messages::notConnected()));
    return mysql_;
}

MYSQL_RES* query(Connection& connection, std::string_view sql, const QString& who)
{
    MYSQL* m = connection.requireSession(who);
    BusyScope busy;
    if (mysql_real_query(m, sql.data(), sql.size()) != 0)
        throw Error(messages::onBehalfOf(who, latin1::decode(mysql_error(m))));
    MYSQL_RES* result = mysql_store_result(m);
    if (!result && mysql_field_count(m) != 0)
        throw Error(messages::onBehalfOf(who, latin1::decode(mysql_error(m))));
    return result;
}

void Connection::execute(std::string_view sql, const QString& who)
{
    if (MYSQL_RES* result = query(*this, sql, who))
        mysql_free_result(result);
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
