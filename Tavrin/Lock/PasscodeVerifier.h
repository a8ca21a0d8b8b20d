#pragma once

#include <QByteArray>
#include <QString>

// The keychain keeps an Argon2id verifier of the passcode (libsodium's crypto_pwhash_str form,
// interactive limits), never the passcode itself.
namespace PasscodeVerifier {

// Empty when hashing failed (for example, out of memory).
QByteArray make(const QString& passcode);
// False for a different passcode and for data that is not a verifier.
bool matches(const QByteArray& verifier, const QString& passcode);

} // namespace PasscodeVerifier

namespace PasscodeVerifier {

// Overwrites the characters of an entry in place, then empties it.
void wipe(QString& entry);

} // namespace PasscodeVerifier
