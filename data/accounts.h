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

#include <QDateTime>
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

// The login record's stamp under a user's own account, read from the
// server now, as the triggers of log take it and nothing else: the user's
// name as users.usuario holds it (the account is the name in any letter
// case, the record names the row exactly), the server's date and time (a
// workstation's clock may be off), and the address the server sees for
// the session. nubora writes a record's entry and its exit with these in
// this mode, so that the server stores what was sent. In the default mode,
// where the record is the workstation's own, none. A failure raises
// "name: text".
struct ServerStamp {
    QString usuario; // empty when the session's account is no one user's
    // The server's clock as its own time zone shows it; held as UTC so that
    // no rule of the workstation's time zone moves it.
    QDateTime at;
    QString ip; // the record's 15 characters: an IPv4 address, or empty
};
std::optional<ServerStamp> serverStamp(Connection& db, const QString& name);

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
//
// In both modes the table keeps the rules of user names (usernames.h) by
// the names alone, so that a users table without `id` keeps them too: a new
// user's name must be well formed and no other user's; an UPDATE that
// changes usuario likewise, the row being saved being the user whose
// stored name is its name as last read. A refused name raises
// UserNameRefused, nothing is written and the row stays pending. The check
// reads users just before the INSERT or UPDATE goes: after a lost INSERT
// only once it was found not stored (Table), and never before a call of
// usuario_agregar sent again after a lost answer, which finds what the
// first stored (a name taken meanwhile it refuses itself).
class UsersTable final : public Table {
    Q_OBJECT
public:
    UsersTable(Connection& connection, const QString& name, QObject* parent = nullptr);

protected:
    void writeInsert(std::vector<Value>& row) override;
    void writeUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                     const std::vector<bool>& changed) override;
    void writeDelete(const std::vector<Value>& original) override;
    void checkInsert(const std::vector<Value>& row) override;
    void checkUpdate(const std::vector<Value>& original, const std::vector<Value>& row,
                     const std::vector<bool>& changed) override;

private:
    int column(const char* name) const;
    std::string literalAt(const std::vector<Value>& row, const char* name) const;
    QString nameAt(const std::vector<Value>& row) const; // usuario, "" for NULL
    // The key of the password in 'row', checked: what the password field holds.
    std::string keyAt(const std::vector<Value>& row) const;
    // Waits for a call whose answer was lost to end; whether 'statement'
    // is that call, sent again.
    bool settleLostCall(const std::string& statement);
    void call(const std::string& statement);

    struct LostCall {
        Connection::Sent sent;
        std::string statement;
    };
    std::optional<LostCall> lost_; // a call whose answer was lost
};

} // namespace nubora::data
