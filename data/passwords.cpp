#include "passwords.h"

#include "error.h"

#include <sodium.h>

#include <string>

namespace nubora::data {

namespace {

void requireSodium()
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado."));
}

} // namespace

bool isPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_STRPREFIX));
}

QString hashPassword(const QString& password)
{
    requireSodium();
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), static_cast<unsigned long long>(bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw Error(QStringLiteral("No hay memoria suficiente para proteger la contraseña."));
    return QString::fromLatin1(hash);
}

PasswordCheck checkPassword(const QString& stored, const QString& typed)
{
    if (!isPasswordHash(stored))
        return stored == typed ? PasswordCheck::MatchesKeptAsTyped : PasswordCheck::Refused;
    requireSodium();
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(),
                                    static_cast<unsigned long long>(bytes.size())) == 0
               ? PasswordCheck::Matches
               : PasswordCheck::Refused;
}

} // namespace nubora::data
