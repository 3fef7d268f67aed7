/*
 * Finds the stored users a name may refer to, and tells whether one of them is an administrator.
 * usersNamed reads the users table in one query and filters the rows here; namesAnAdministrator
 * works on its result.
 */
#include "usernames.h"

#include "query.h"

#include <algorithm>

namespace nubora::data {

// Full Unicode upper case, so "straße" and "STRASSE" count as the same name.
bool sameUserName(const QString& a, const QString& b) { return a.toUpper() == b.toUpper(); }

std::vector<NamedUser> usersNamed(Connection& db, const QString& name)
{
    // Every name, with the server's own comparison beside it: the rows the
    // collation takes for 'name' and those the sign-in would.
    Query q(db, QStringLiteral("usuarios"));
    q.setSql(QStringLiteral("select id, usuario, grupo, usuario = ? as igual from users"), {name});
    q.open();
    const Field& id = q.fieldByName(QStringLiteral("id"));
    const Field& usuario = q.fieldByName(QStringLiteral("usuario"));
    const Field& grupo = q.fieldByName(QStringLiteral("grupo"));
    const Field& igual = q.fieldByName(QStringLiteral("igual"));
    std::vector<NamedUser> found;
    for (int row = 0; row < q.recordCount(); ++row) {
        const QString stored = q.textAt(row, usuario);
        // Either match is enough, so several users can be returned for one name.
        if (q.textAt(row, igual) == QLatin1String("1") || sameUserName(stored, name))
            found.push_back({q.textAt(row, id), stored, q.textAt(row, grupo)});
    }
    return found;
}

bool namesAnAdministrator(Connection& db, const QString& name)
{
    const std::vector<NamedUser> users = usersNamed(db, name);
    // One match in the group "Admin", spelled exactly so, is enough; no match at all gives false.
    return std::any_of(users.begin(), users.end(),
                       [](const NamedUser& u) { return u.grupo == QLatin1String("Admin"); });
}

} // namespace nubora::data
