#include "accounts.h"

#include "connection_p.h"
#include "error.h"
#include "latin1.h"
#include "messages.h"
#include "passwords.h"
#include "query.h"
#include "secret.h"
#include "sqltext.h"
#include "usernames.h"

#include <mysqld_error.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QRandomGenerator>

#include <array>
#include <map>
#include <mutex>

namespace nubora::data {

namespace {
const QString kMode = QStringLiteral("modo");

// A sealed password: its count, its latin1 bytes, zeros; XOR-ed with a pad
// of as many bytes.
constexpr std::size_t kSealed = 128;
constexpr std::size_t kLongestPassword = kSealed - 1;
constexpr char kHandle[] = "clave-pendiente:";

QString tooLongPassword()
{
    return QStringLiteral("La contraseña es demasiado larga: a lo más %1 caracteres").arg(kLongestPassword);
}

// 'bytes' random bytes as lower-case hexadecimal digits.
std::string randomHex(std::size_t bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes);
    for (std::size_t i = 0; i < bytes; ++i) {
        const auto b = static_cast<unsigned>(QRandomGenerator::system()->bounded(256));
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

// The passwords typed in user administration in this mode, until their row
// is posted: the row's field holds a handle, the password a Secret.
class PendingPasswords {
public:
    static PendingPasswords& instance()
    {
        static PendingPasswords passwords;
        return passwords;
    }
    std::string keep(const Secret& password)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        std::string handle = kHandle + randomHex(16);
        byHandle_.emplace(handle, password);
        return handle;
    }
    std::optional<Secret> find(const std::string& handle)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        const auto found = byHandle_.find(handle);
        if (found == byHandle_.end())
            return std::nullopt;
        return found->second;
    }
    void forget(const std::string& handle)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        byHandle_.erase(handle);
    }

private:
    std::mutex mutex_;
    std::map<std::string, Secret> byHandle_;
};

// The latin1 bytes of a password, refused when latin1 cannot hold it or
// the seal cannot.
Secret latin1Password(const Secret& password)
{
    Secret bytes = Secret::ofSize(password.size());
    if (password.empty())
        return bytes;
    const std::optional<std::size_t> size = latin1::encodeUtf8(password.view(), bytes.buffer());
    if (!size)
        throw Error(messages::notLatin1Password());
    if (*size > kLongestPassword)
        throw Error(tooLongPassword());
    bytes.truncate(*size);
    return bytes;
}
} // namespace

bool serverAccountsMode(Connection& db)
{
    try {
        return firstValue(db, "SELECT nombre FROM modo LIMIT 1", kMode).has_value();
    } catch (const Error&) {
        const unsigned code = lastErrorNumber(db);
        if (code == ER_NO_SUCH_TABLE || code == ER_TABLEACCESS_DENIED_ERROR)
            return false;
        throw;
    }
}

QString accountName(const QString& usuario) { return usuario.toLower(); }

bool isUsersAccount(Connection& own, const QString& usuario)
{
    try {
        return usersNamed(own, usuario).size() == 1;
    } catch (const Error&) {
        const unsigned code = lastErrorNumber(own);
        if (code == ER_TABLEACCESS_DENIED_ERROR || code == ER_COLUMNACCESS_DENIED_ERROR)
            return false;
        throw;
    }
}

OwnSignIn signInWithOwnAccount(Connection& db, const QString& name, const Secret& password)
{
    Connection own;
    own.copySettings(db);
    own.setLogin(accountName(name));
    own.setPassword(password);
    try {
        own.open();
    } catch (const Error&) {
        if (!own.refusedCredentials())
            throw;
        return OwnSignIn::Refused;
    }
    // A user removed while its account stayed (the server failed between
    // the two), or an account that is no user's (the profile's own), does
    // not sign in.
    if (!isUsersAccount(own, name))
        return OwnSignIn::NoUsersRow;
    db.takeOverSession(own);
    return OwnSignIn::SignedIn;
}

QString usersQuery(const Connection& db)
{
    return db.userAccount() ? QStringLiteral("select id, usuario, nombre, telefonos, email, grupo from users")
                            : QStringLiteral("select * from users");
}

QString emptyRebootStatement(const Connection& db)
{
    return db.userAccount() ? QStringLiteral("DELETE FROM reboot;") : QStringLiteral("TRUNCATE TABLE reboot;");
}

QString storedPassword(const Connection& db, const Secret& typed)
{
    if (!db.userAccount())
        return hashPassword(typed);
    latin1Password(typed); // refused now, while the user is at the box
    return QString::fromLatin1(PendingPasswords::instance().keep(typed));
}

std::optional<ServerStamp> serverStamp(Connection& db, const QString& name)
{
    if (!db.userAccount())
        return std::nullopt;
    Query q(db, name);
    q.setSql(QStringLiteral("SELECT usuario_de_sesion() AS usuario, ahora_del_servidor() AS ahora, "
                            "ip_de_sesion() AS ip"));
    q.open();
    const Field& ahora = q.fieldByName(QStringLiteral("ahora"));
    return ServerStamp{q.fieldByName(QStringLiteral("usuario")).asString(),
                       QDateTime(ahora.asDate(), ahora.asTime(), Qt::UTC),
                       q.fieldByName(QStringLiteral("ip")).asString()};
}

UsersTable::UsersTable(Connection& connection, const QString& name, QObject* parent) : Table(connection, name, parent)
{
    setTableName(QStringLiteral("users"));
}

int UsersTable::column(const char* name) const
{
    const int c = columnIndex(QString::fromLatin1(name));
    if (c < 0)
        throw Error(messages::onBehalfOf(this->name(), messages::fieldNotFound(QString::fromLatin1(name))));
    return c;
}

std::string UsersTable::literalAt(const std::vector<Value>& row, const char* name) const
{
    const int c = column(name);
    return sql::literal(connection(), columns()[size_t(c)].kind, row[size_t(c)]);
}

std::string UsersTable::sealedPasswordAt(const std::vector<Value>& row, const std::string& mark)
{
    const Value& field = row[size_t(column("password"))];
    Secret password;
    if (field && !field->empty()) {
        std::optional<Secret> kept =
            field->rfind(kHandle, 0) == 0 ? PendingPasswords::instance().find(*field) : std::nullopt;
        if (!kept)
            throw Error(messages::onBehalfOf(
                name(), QStringLiteral("La contraseña no llegó como clave de la cuenta del servidor")));
        password = std::move(*kept);
    }
    Secret bytes;
    try {
        bytes = latin1Password(password);
    } catch (const Error& e) {
        throw Error(messages::onBehalfOf(name(), e.message()));
    }

    // The pad, in the answer to a SELECT: no log of the server keeps it.
    const std::optional<std::string> padHex = firstValue(connection(), "SELECT sobre_nuevo()", name());
    QByteArray pad = padHex ? QByteArray::fromHex(QByteArray::fromStdString(*padHex)) : QByteArray();
    if (pad.size() != int(kSealed))
        throw Error(messages::onBehalfOf(name(), messages::postingFailed()));

    std::array<unsigned char, kSealed> block{};
    block[0] = static_cast<unsigned char>(bytes.size());
    std::copy(bytes.bytes(), bytes.bytes() + bytes.size(), block.begin() + 1);
    static constexpr char digits[] = "0123456789abcdef";
    std::string sealed = "'sobre:" + mark + ":";
    for (std::size_t i = 0; i < kSealed; ++i) {
        const unsigned c = block[i] ^ static_cast<unsigned char>(pad[int(i)]);
        sealed += digits[c >> 4];
        sealed += digits[c & 0xF];
    }
    wipe(block.data(), block.size());
    wipe(pad.data(), std::size_t(pad.size()));
    return sealed + "'";
}

QString UsersTable::nameAt(const std::vector<Value>& row) const
{
    const Value& usuario = row[size_t(column("usuario"))];
    return usuario ? latin1::decode(*usuario) : QString();
}

void UsersTable::checkInsert(const std::vector<Value>& row) { requireFreeUserName(connection(), nameAt(row), nullptr); }

void UsersTable::checkUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                             const std::vector<bool>& changed)
{
    if (!changed[size_t(column("usuario"))])
        return;
    const QString own = nameAt(original);
    requireFreeUserName(connection(), nameAt(row), &own);
}

std::string UsersTable::markAt(const std::vector<Value>& row, const std::string& call) const
{
    const Value& field = row[size_t(column("password"))];
    if (field && field->rfind(kHandle, 0) == 0)
        return field->substr(sizeof kHandle - 1);
    return QCryptographicHash::hash(QByteArray::fromStdString(call), QCryptographicHash::Md5).toHex().toStdString();
}

bool UsersTable::settleLostCall(const std::string& call)
{
    // The call before this one may still be running on the server: it ends
    // first, so that this one finds what it stored.
    if (!lost_)
        return false;
    connection().awaitEnded(lost_->sent, name());
    const bool again = lost_->call == call;
    lost_.reset();
    return again;
}

void UsersTable::send(const std::string& statement, const std::string& call)
{
    try {
        connection().execute(statement, name());
    } catch (const Error&) {
        if (connection().isLost())
            lost_ = LostCall{connection().lastSent(), call};
        throw;
    }
}

void UsersTable::writeInsert(std::vector<Value>& row)
{
    if (!connection().userAccount()) {
        Table::writeInsert(row);
        return;
    }
    const std::string head = "CALL usuario_agregar(" + literalAt(row, "usuario") + ", " + literalAt(row, "nombre") +
                             ", " + literalAt(row, "telefonos") + ", " + literalAt(row, "email") + ", " +
                             literalAt(row, "grupo") + ", ";
    const std::string call = head + literalAt(row, "password") + ")";
    if (!settleLostCall(call))
        checkInsert(row);
    send(head + sealedPasswordAt(row, markAt(row, call)) + ")", call);
    // Its key, by its name (one user's in any letter case).
    const std::optional<std::string> id =
        firstValue(connection(), "SELECT id FROM users WHERE usuario = " + literalAt(row, "usuario"), name());
    if (!id)
        throw Error(messages::onBehalfOf(name(), messages::postingFailed()));
    row[size_t(column("id"))] = *id;
    if (const Value& handle = row[size_t(column("password"))])
        PendingPasswords::instance().forget(*handle);
    row[size_t(column("password"))] = std::string();
}

void UsersTable::writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                             const std::vector<bool>& changed)
{
    if (!connection().userAccount()) {
        Table::writeUpdate(original, row, changed);
        return;
    }
    if (changed[size_t(column("usuario"))])
        throw Error(messages::onBehalfOf(name(), QStringLiteral("El nombre de un usuario no se cambia: agregue "
                                                                "un usuario nuevo y elimine este")));
    const auto given = [&](const char* field) {
        return changed[size_t(column(field))] ? literalAt(row, field) : std::string("NULL");
    };
    const int password = column("password");
    const bool newPassword = changed[size_t(password)] && row[size_t(password)] && !row[size_t(password)]->empty();
    const std::string head = "CALL usuario_guardar(" + literalAt(original, "id") + ", " + given("nombre") + ", " +
                             given("telefonos") + ", " + given("email") + ", " + given("grupo") + ", ";
    const std::string call = head + (newPassword ? literalAt(row, "password") : std::string("NULL")) + ")";
    settleLostCall(call);
    send(head + (newPassword ? sealedPasswordAt(row, markAt(row, call)) : std::string("NULL")) + ")", call);
    if (newPassword)
        PendingPasswords::instance().forget(*row[size_t(password)]);
}

void UsersTable::writeDelete(const std::vector<Value>& original)
{
    if (!connection().userAccount()) {
        Table::writeDelete(original);
        return;
    }
    const std::string statement =
        "CALL usuario_eliminar(" + literalAt(original, "id") + ", " + literalAt(original, "usuario") + ")";
    settleLostCall(statement);
    send(statement, statement);
}

} // namespace nubora::data
