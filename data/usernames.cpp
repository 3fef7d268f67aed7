/*
 * Decides whether two user names count as one and refuses names that are malformed or already
 * taken. usersNamed reads the users table and keeps each row matching by either comparison;
 * requireFreeUserName and namesAnAdministrator only judge that list, so both share one notion of a
 * match.
 */
#include "usernames.h"

#include "messages.h"
#include "query.h"

#include <algorithm>

namespace nubora::data {

// Qt's upper case can lengthen text: "straße" becomes "STRASSE" and so equals "strasse".
bool sameUserName(const QString& a, const QString& b) { return a.toUpper() == b.toUpper(); }

bool wellFormedUserName(const QString& name)
{
    // Whole code points, so a format character beyond U+FFFF is classified as itself, not as two
    // surrogates. An empty name skips the loop and passes.
    const QList<uint> characters = name.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const uint c = characters[i];
        const QChar::Category category = QChar::category(c);
        if (category == QChar::Other_Control || category == QChar::Other_Format)
            return false;
        // Every Unicode space (the line and paragraph separators too); the
        // plain space only between other characters.
        if (QChar::isSpace(c) && (c != ' ' || i == 0 || i == characters.size() - 1))
            return false;
    }
    return true;
}

void requireWellFormedUserName(const QString& name)
{
    if (!wellFormedUserName(name))
        throw UserNameRefused(messages::userNameMalformed());
}

std::vector<NamedUser> usersNamed(Connection& db, const QString& name)
{
    // Every name, with the server's own comparison beside it: the rows the
    // collation takes for 'name' and those the sign-in would.
    Query q(db, QStringLiteral("usuarios"));
    // No WHERE: a filter by the collation would drop rows that only the upper-case rule matches.
    q.setSql(QStringLiteral("select usuario, grupo, usuario = ? as igual from users"), {name});
    q.open();
    const Field& usuario = q.fieldByName(QStringLiteral("usuario"));
    const Field& grupo = q.fieldByName(QStringLiteral("grupo"));
    const Field& igual = q.fieldByName(QStringLiteral("igual"));
    std::vector<NamedUser> found;
    for (int row = 0; row < q.recordCount(); ++row) {
        const QString stored = q.textAt(row, usuario);
        if (q.textAt(row, igual) == QLatin1String("1") || sameUserName(stored, name))
            found.push_back({stored, q.textAt(row, grupo)});
    }
    return found;
}

void requireFreeUserName(Connection& db, const QString& name, const QString* own)
{
    // Comes first, so a malformed name costs no query.
    requireWellFormedUserName(name);
    const std::vector<NamedUser> users = usersNamed(db, name);
    // Renaming "ana" to "Ana" finds the stored "ana", which equals own and passes; with own null,
    // one match refuses.
    if (std::any_of(users.begin(), users.end(), [own](const NamedUser& u) { return !own || u.usuario != *own; }))
        throw UserNameRefused(messages::userNameTaken());
}

bool namesAnAdministrator(Connection& db, const QString& name)
{
    const std::vector<NamedUser> users = usersNamed(db, name);
    // Several rows may match; one in the group is enough.
    return std::any_of(users.begin(), users.end(),
                       [](const NamedUser& u) { return u.grupo == QLatin1String("Admin"); });
}

} // namespace nubora::data
