/*
 * Hashes and checks user passwords with libsodium, and derives the key that the database server
 * stores for an account. Checking branches on the stored value's prefix: a hash goes to libsodium,
 * anything else is compared directly. Each function that calls into libsodium runs requireSodium
 * first, which may be repeated because sodium_init does nothing after its first success.
 */
#include "passwords.h"

#include "error.h"
#include "latin1.h"
#include "messages.h"

#include <sodium.h>

#include <optional>
#include <string_view>

namespace nubora::data {

// Keeps the header's copy of the prefix equal to libsodium's, so that the header need not include
// sodium.h.
static_assert(std::string_view(kPasswordHashPrefix) == crypto_pwhash_STRPREFIX);

namespace {

void requireSodium()
{
    if (sodium_init() < 0)
        throw Error(QStringLiteral("No se pudo iniciar la biblioteca de cifrado."));
}

} // namespace

bool isPasswordHash(const QString& stored) { return stored.startsWith(QLatin1String(kPasswordHashPrefix)); }

QString hashPassword(const Secret& password)
{
    requireSodium();
    // The string carries its own random salt and limits, so hashing one password twice gives
    // different strings; only crypto_pwhash_str_verify can match them.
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

QString serverAccountKey(const Secret& password)
{
    requireSodium();
    // The bytes the connection sends as the password: its Latin-1 text.
    Secret bytes = Secret::ofSize(password.size());
    const std::optional<size_t> size = latin1::encodeUtf8(password.view(), bytes.buffer());
    if (!size)
        throw Error(messages::notLatin1Password());
    unsigned char digest[crypto_hash_sha512_BYTES];
    crypto_hash_sha512(digest, reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<unsigned long long>(*size));
    unsigned char key[crypto_scalarmult_ed25519_BYTES];
    // The scalar is the digest's first half, clamped as the plugin clamps it.
    const int failed = crypto_scalarmult_ed25519_base(key, digest);
    // Wiped before the result is tested, so the throw below leaves no digest behind either.
    sodium_memzero(digest, sizeof digest);
    if (failed != 0)
        throw Error(QStringLiteral("No se pudo calcular la clave de la cuenta del servidor."));
    char text[sodium_base64_ENCODED_LEN(sizeof key, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, key, sizeof key, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    return QString::fromLatin1(text);
}

} // namespace nubora::data
