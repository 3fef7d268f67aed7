// The protected form of a server profile's password in hosts.sfl.
//
// A password is encrypted with libsodium's authenticated secret-key
// encryption under a random key of the user's account, kept in a key file
// outside hosts.sfl and outside the program: profileKeyPath(), mode 0600,
// made on the first protect (on Windows the file holds the key sealed by
// the system's data protection for the account). The stored value is the prefix "nbx1:"
// followed by the nonce and the ciphertext in URL-safe base64 without
// padding, so it holds no spaces, quotes or "=".
#pragma once

#include "secret.h"

#include <QString>

namespace nubora::signin {

inline const QString kProtectedPrefix = QStringLiteral("nbx1:");

// The key file: "hosts.key" in the user's configuration folder for nubora
// (QStandardPaths::AppConfigLocation).
QString profileKeyPath();

bool isProtected(const QString& stored);

// The stored form of 'password'; creates the key file when there is none.
// Throws ProfileFileError when the key file cannot be made or read.
QString protectPassword(const data::Secret& password);

// The password of a stored value, opened straight into guarded memory. A
// value without the prefix is a password kept as typed and is returned as
// it is. A protected value that does not
// open with this account's key (another account's file, a damaged value, a
// lost key) throws ProfileFileError, whose text never holds the value.
data::Secret revealPassword(const QString& stored);

} // namespace nubora::signin
