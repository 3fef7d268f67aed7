// The passwords of nubora's users (column users.password).
//
// A stored password is an Argon2id hash string (libsodium's
// crypto_pwhash_str with the interactive limits). A stored value that is not
// such a hash is a password kept as typed, as databases filled by hand hold
// them: it matches only when equal letter for letter, and the sign-in that
// finds it replaces it by its hash.
#pragma once

#include "secret.h"

#include <QString>

namespace nubora::data {

enum class PasswordCheck {
    Refused,            // no match
    Matches,            // matches the stored hash
    MatchesKeptAsTyped, // equals a password kept as typed: store its hash
};

// How every stored hash starts (libsodium's crypto_pwhash_STRPREFIX).
inline constexpr char kPasswordHashPrefix[] = "$argon2id$";

bool isPasswordHash(const QString& stored);

// The hash string to store for 'password' (its UTF-8 bytes).
QString hashPassword(const Secret& password);

PasswordCheck checkPassword(const QString& stored, const Secret& typed);

// The key by which the server's ed25519 plugin knows an account of
// 'password' (the Latin-1 bytes a connection sends for it): the public key whose secret is the
// password's SHA-512, as 43 characters of base64 without padding. What the
// server stores for IDENTIFIED VIA ed25519 USING PASSWORD(...), made here
// so that no statement holds the password.
QString serverAccountKey(const Secret& password);

} // namespace nubora::data
