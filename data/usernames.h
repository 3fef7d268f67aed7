// The names of nubora's users (column users.usuario): when two are one.
//
// The sign-in takes a name in any letter case: it finds the first row whose
// name equals the typed one with both in upper case (Dataset::locate). The
// unique index of the schema on users.usuario compares by the column's
// collation, which also takes some accented letters for plain ones and
// ignores trailing blanks. Two names are the same name when either says so,
// so that no name a user types can find two accounts, and no account can be
// told from an administrator only by its letter case.
#pragma once

#include <QString>

#include <vector>

namespace nubora::data {

class Connection;

// The sign-in's rule: the same text in upper case.
bool sameUserName(const QString& a, const QString& b);

struct NamedUser {
    QString id;      // users.id
    QString usuario; // the name as stored
    QString grupo;
};

// The users whose name is the same as 'name' by either rule, read from the
// server now. A failure raises "usuarios: text".
std::vector<NamedUser> usersNamed(Connection& db, const QString& name);

// Whether 'name' is the name of a user of the group "Admin" (exactly: the
// group whose users are never blocked), by usersNamed.
bool namesAnAdministrator(Connection& db, const QString& name);

} // namespace nubora::data
