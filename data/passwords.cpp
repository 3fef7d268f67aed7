#include "passwords.h"

#include "error.h"

#include <sodium.h>

#include <string_view>


namespace nubora::data {

static_assert(std::string_view(kPasswordHashPrefix) == crypto_pwhash_STRPREFIX);

namespace {

void requireSodium()
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado."));
}

} // namespace

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(kPasswordHashPrefix));
}

QString hashPassword(const Secret& password)
{
    requireSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, password.data(), static_cast<unsigned long long>(password.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("No hay memoria suficiente para proteger la contraseña."));
    return QString::fromLatin1(hash);
}

PasswordCheck checkPassword(const QString& stored, const Secret& typed)
{
    if (!isPasswordHash(stored))
        return Secret(stored) == typed ? PasswordCheck::MatchesKeptAsTyped : PasswordCheck::Refused;
    requireSodium();
    const QByteArray hash = stored.toLatin1();
    return crypto_pwhash_str_verify(hash.constData(), typed.data(), static_cast<unsigned long long>(typed.size())) == 0
               ? PasswordCheck::Matches
               : PasswordCheck::Refused;
}

} // namespace nubora::data
