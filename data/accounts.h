// "Cuentas del servidor": a shop database in which the server judges every
// right (data/accounts.sql turns it on). Each user signs in with a server
// account of their own, named as the user in lower case; each group is a
// role with what its menus' windows need; users and their accounts change
// together, only through the database's procedures. The profile account
// can then read nothing but the mode.
//
// In the default mode none of this applies: the profile's account runs the
// whole session and users.password holds the hashes nubora checks.
#pragma once

#include "secret.h"
#include "table.h"

#include <QString>

#include <optional>

namespace nubora::data {

class Connection;

// Whether the database of 'db' is in this mode: table `modo` holds its row.
// A database without the table, or whose account may not read it, is in
// the default mode. Other failures raise "modo: text".
bool serverAccountsMode(Connection& db);

// The sign-in in this mode: 'name' and 'password' open a session of the
// user's own account (accountName), with the other settings of 'db'. The
// account signs in only with its users row. Signed in, 'db' goes on with
// that session (Connection::takeOverSession) and its earlier session
// closes; refused, 'db' stays as it was. A failure of the network or the
// server raises its error.
enum class OwnSignIn {
    SignedIn,
    Refused,    // the server refused the name or the password
    NoUsersRow, // the account has no users row of that name
};
OwnSignIn signInWithOwnAccount(Connection& db, const QString& name, const Secret& password);

// The server account of a user name: the name in lower case, so that the
// name signs in in any letter case.
QString accountName(const QString& usuario);

// Whether the session 'own', opened with the account of the name
// 'usuario', is that user's: users holds one user of the name, read in that
// session. An account that may not read users (the profile account, an
// account of another program's) is no user's. Other failures raise
// "usuarios: text".
bool isUsersAccount(Connection& own, const QString& usuario);

// The rows of users as the session may read them: every column in the
// default mode; all but the password under a user's own account, which
// may not read that column.
QString usersQuery(const Connection& db);

// The statement that empties reboot: "TRUNCATE TABLE reboot;" in the
// default mode; under a user's own account, whose role may delete rows of
// reboot but drop no table, a DELETE of every row.
QString emptyRebootStatement(const Connection& db);

// What users.password receives for a typed password: its hash
// (hashPassword) in the default mode; under a user's own account the key
// of its account (serverAccountKey), which the procedures take and the
// table never keeps.
QString storedPassword(const Connection& db, const Secret& typed);

// The table users for user administration. In the default mode a Table
// like any other. Under a user's own account every write goes through the
// database's procedures, which change the row and the account together:
// - a new row: usuario_agregar with its name, nombre, telefonos, email,
//   grupo and the key of its password (users.password holds the key,
//   serverAccountKey, until posted; an empty one is the key of an empty
//   password); the key read back is the row's id, the password stored "";
// - an edited row: usuario_guardar with its id and each changed value
//   (NULL for the others), the key when the password changed; the name
//   cannot change;
// - a deleted row: usuario_eliminar with its id and name.
// Each procedure is safe to send again: after a lost answer the next post
// waits for the lost statement to end and sends it once more, and finds
// what the first one stored.
class UsersTable final : public Table {
    Q_OBJECT
public:
    UsersTable(Connection& connection, const QString& name, QObject* parent = nullptr);

protected:
    void writeInsert(std::vector<Value>& row) override;
    void writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                     const std::vector<bool>& changed) override;
    void writeDelete(const std::vector<Value>& original) override;

private:
    int column(const char* name) const;
    std::string literalAt(const std::vector<Value>& row, const char* name) const;
    // The key of the password in 'row', checked: what the password field holds.
    std::string keyAt(const std::vector<Value>& row) const;
    void call(const std::string& statement);

    std::optional<Connection::Sent> lost_; // a call whose answer was lost
};

} // namespace nubora::data
