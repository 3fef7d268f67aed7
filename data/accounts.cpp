/*
 * Works out how the application signs in and writes users, in two ways that depend on the
 * connection. signInWithOwnAccount proves a name and password on a second connection and hands
 * that session to the main one. From then on, userAccount() on the connection picks the statement
 * texts, the form of a stored password and the path of each UsersTable write. Without it, writes
 * go to the base Table; with it, they become CALL statements to server procedures. A call cut off
 * by a lost connection is remembered in lost_, and the next write settles it before sending its
 * own.
 */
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

namespace nubora::data {

namespace {
const QString kMode = QStringLiteral("modo");
} // namespace

bool serverAccountsMode(Connection& db)
{
    // A missing modo table and one the login may not read both mean false, as does a query that
    // yields no value. Other errors are rethrown, so a broken connection is not mistaken for the
    // mode being off.
    try {
        return firstValue(db, "SELECT nombre FROM modo LIMIT 1", kMode).has_value();
    } catch (const Error&) {
        const unsigned code = lastErrorNumber(db);
        if (code == ER_NO_SUCH_TABLE || code == ER_TABLEACCESS_DENIED_ERROR)
            return false;
        throw;
    }
}

// The login is the lower-cased name, so "Ana" and "ANA" both sign in as "ana".
QString accountName(const QString& usuario) { return usuario.toLower(); }

bool isUsersAccount(Connection& own, const QString& usuario)
{
    try {
        // The lookup runs on the account's own session and needs exactly one match: none or
        // several give false. A denied read counts as no row.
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
    // db keeps its current session until takeOverSession; on an early return or a throw, only this
    // local connection is dropped.
    Connection own;
    own.copySettings(db);
    own.setLogin(accountName(name));
    own.setPassword(password);
    try {
        own.open();
    } catch (const Error&) {
        // Only refused credentials become a result; other failures to open reach the caller as
        // errors.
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
    // In MySQL, TRUNCATE needs the DROP privilege, while DELETE needs only its own.
    return db.userAccount() ? QStringLiteral("DELETE FROM reboot;") : QStringLiteral("TRUNCATE TABLE reboot;");
}

QString storedPassword(const Connection& db, const Secret& typed)
{
    // With an own account the value must be a server key, since keyAt refuses other non-empty
    // text.
    return db.userAccount() ? serverAccountKey(typed) : hashPassword(typed);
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
    // Qt::UTC labels the server's date and time without converting them: 14:30 there stays 14:30
    // whatever the workstation's time zone.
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
    // Raised here because callers cast the index to size_t, where -1 would point far outside the
    // row.
    if (c < 0)
        throw Error(messages::onBehalfOf(this->name(), messages::fieldNotFound(QString::fromLatin1(name))));
    return c;
}

std::string UsersTable::literalAt(const std::vector<Value>& row, const char* name) const
{
    const int c = column(name);
    return sql::literal(connection(), columns()[size_t(c)].kind, row[size_t(c)]);
}

std::string UsersTable::keyAt(const std::vector<Value>& row) const
{
    const Value& password = row[size_t(column("password"))];
    if (password && !password->empty()) {
        const std::string& key = *password;
        // The key must be exactly 43 characters of this alphabet, which has no "=": a 44-character
        // key ending in "=" is refused before a statement is sent.
        const bool wellFormed =
            key.size() == 43 &&
            key.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/") ==
                std::string::npos;
        if (!wellFormed)
            throw Error(messages::onBehalfOf(
                name(), QStringLiteral("La contraseña no llegó como clave de la cuenta del servidor")));
        return connection().quote(key);
    }
    return connection().quote(serverAccountKey(Secret(QString())).toStdString());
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
    // Saving other fields runs no name check.
    if (!changed[size_t(column("usuario"))])
        return;
    const QString own = nameAt(original);
    requireFreeUserName(connection(), nameAt(row), &own);
}

bool UsersTable::settleLostCall(const std::string& statement)
{
    // The call before this one may still be running on the server: it ends
    // first, so that this one finds what it stored.
    if (!lost_)
        return false;
    // If this wait throws, lost_ stays set and the next write waits again.
    connection().awaitEnded(lost_->sent, name());
    const bool again = lost_->statement == statement;
    lost_.reset();
    return again;
}

void UsersTable::call(const std::string& statement)
{
    try {
        connection().execute(statement, name());
    } catch (const Error&) {
        // Only a lost connection leaves the outcome unknown; an error on a live one is just passed
        // on.
        if (connection().isLost())
            lost_ = LostCall{connection().lastSent(), statement};
        throw;
    }
}

void UsersTable::writeInsert(std::vector<Value>& row)
{
    if (!connection().userAccount()) {
        Table::writeInsert(row);
        return;
    }
    const std::string statement = "CALL usuario_agregar(" + literalAt(row, "usuario") + ", " +
                                  literalAt(row, "nombre") + ", " + literalAt(row, "telefonos") + ", " +
                                  literalAt(row, "email") + ", " + literalAt(row, "grupo") + ", " + keyAt(row) + ")";
    // When the same insert is repeated after a loss, its name may already be stored by the first
    // call, so the free-name check would refuse the user's own row. Any changed value, such as
    // another email, makes the text differ and the check runs.
    if (!settleLostCall(statement))
        checkInsert(row);
    call(statement);
    // Its key, by its name (one user's in any letter case).
    const std::optional<std::string> id =
        firstValue(connection(), "SELECT id FROM users WHERE usuario = " + literalAt(row, "usuario"), name());
    if (!id)
        throw Error(messages::onBehalfOf(name(), messages::postingFailed()));
    row[size_t(column("id"))] = *id;
    // The key does not stay in the row once it is posted.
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
    // Unchanged fields are sent as NULL: with only telefonos edited, the call carries the id,
    // NULL, the new telefonos, then three NULLs.
    const auto given = [&](const char* field) {
        return changed[size_t(column(field))] ? literalAt(row, field) : std::string("NULL");
    };
    const int password = column("password");
    const bool newPassword = changed[size_t(password)] && row[size_t(password)] && !row[size_t(password)]->empty();
    const std::string statement = "CALL usuario_guardar(" + literalAt(original, "id") + ", " + given("nombre") + ", " +
                                  given("telefonos") + ", " + given("email") + ", " + given("grupo") + ", " +
                                  (newPassword ? keyAt(row) : std::string("NULL")) + ")";
    // Only the wait matters here; the call is sent whether or not it repeats the lost one.
    settleLostCall(statement);
    call(statement);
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
    call(statement);
}

} // namespace nubora::data
