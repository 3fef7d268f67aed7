// The passwords of nubora's users (column users.password).
//
// A stored password is an Argon2id hash string (libsodium's
// crypto_pwhash_str with the interactive limits). A stored value that is not
// such a hash is a password kept as typed, as databases filled by hand hold
// them: it matches only when equal letter for letter, and the sign-in that
// finds it replaces it by its hash.
#pragma once

#include <QString>

namespace nubora::data {

enum class PasswordCheck {
    Refused,             // no match
    Matches,             // matches the stored hash
    MatchesKeptAsTyped,  // equals a password kept as typed: store its hash
};

bool isPasswordHash(const QString& stored);

// The hash string to store for 'password' (its UTF-8 bytes).
QString hashPassword(const QString& password);

PasswordCheck checkPassword(const QString& stored, const QString& typed);

} // namespace nubora::data
