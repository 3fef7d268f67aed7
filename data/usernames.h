// The names of nubora's users (column users.usuario): when two are one, and
// which names cannot be a user's.
//
// The sign-in takes a name in any letter case: it finds the first row whose
// name equals the typed one with both in upper case (Dataset::locate). The
// unique index of the schema on users.usuario compares by the column's
// collation, which also takes some accented letters for plain ones and
// ignores trailing blanks. Two names are the same name when either says so,
// so that no name a user types can find two accounts, and no account can be
// told from an administrator only by its letter case.
//
// A name must also look like no other: it neither starts nor ends with a
// blank, holds no space but the plain one (U+0020: no no-break space, no
// other Unicode space), no format character (the soft hyphen U+00AD, the
// zero-width characters) and no control character (Unicode Cc, the C1
// range U+0080 to U+009F included, which latin1's bytes 0x80 to 0x9F hold).
// " admin" and "admin" with a no-break space show as "admin" in every list.
//
// Nothing here needs a key of users: a database whose users has no `id`
// keeps every rule, a row being told by its name as stored.
#pragma once

#include "error.h"

#include <QString>

#include <vector>

namespace nubora::data {

class Connection;

// The sign-in's rule: the same text in upper case.
bool sameUserName(const QString& a, const QString& b);

// Whether 'name' looks like no other name (above).
bool wellFormedUserName(const QString& name);

// A user name refused: another user has it, or it is not well formed. The
// message is the text of the box the user administration shows, with its
// caption "Usuario no Valido!".
class UserNameRefused : public Error {
public:
    using Error::Error;
};

// Throws UserNameRefused when 'name' is not well formed.
void requireWellFormedUserName(const QString& name);

struct NamedUser {
    QString usuario; // the name as stored
    QString grupo;
};

// The users whose name is the same as 'name' by either rule, read from the
// server now (their names and groups only). A failure raises "usuarios: text".
std::vector<NamedUser> usersNamed(Connection& db, const QString& name);

// Throws UserNameRefused when 'name' cannot be given to a user: it is not
// well formed, or another user has it, read from the server now. A user
// whose stored name is 'own' byte for byte is the one being saved (a user
// keeping its name, or changing its letter case); a new user has no 'own'.
// So a database that holds a name twice from before the unique index keeps
// each row editable under its own name.
void requireFreeUserName(Connection& db, const QString& name, const QString* own);

// Whether 'name' is the name of a user of the group "Admin" (exactly: the
// group whose users are never blocked), by usersNamed.
bool namesAnAdministrator(Connection& db, const QString& name);

} // namespace nubora::data
