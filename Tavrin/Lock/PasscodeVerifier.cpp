/*
 * Wraps libsodium password hashing. make() turns a passcode into a crypto_pwhash_str string using
 * interactive limits, and matches() checks a passcode against such a string after shape checks.
 * wipe() zeroes a QString entry in place. Both hashing functions copy the passcode into a UTF-8
 * buffer that is zeroed when it leaves scope.
 */
#include "Tavrin/Lock/PasscodeVerifier.h"

#include <sodium.h>

#include <array>

namespace PasscodeVerifier {

namespace {

bool sodiumReady()
{
    // sodium_init runs once per process, on first use. A negative result makes make() return empty
    // and matches() return false from then on.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

// Wipes the passcode's bytes when they go out of scope.
struct SecretBytes {
    QByteArray bytes;
    explicit SecretBytes(const QString& text) : bytes(text.toUtf8()) {}
    ~SecretBytes() { sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size())); }
};

} // namespace

QByteArray make(const QString& passcode)
{
    if (!sodiumReady())
        return {};
    const SecretBytes secret(passcode);
    // Zero-filled so the output stays NUL-terminated, because QByteArray(const char*) reads up to
    // the first NUL.
    std::array<char, crypto_pwhash_STRBYTES> out{};
    if (crypto_pwhash_str(out.data(), secret.bytes.constData(), static_cast<unsigned long long>(secret.bytes.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QByteArray(out.data());
}

bool matches(const QByteArray& verifier, const QString& passcode)
{
    // Rejects anything that cannot be a stored string before copying it. A length of STRBYTES or
    // more leaves no room for the terminator, an embedded NUL would cut the string short, and only
    // the argon2id prefix is accepted.
    if (!sodiumReady() || verifier.isEmpty() || verifier.size() >= qsizetype(crypto_pwhash_STRBYTES) ||
        verifier.contains('\0') || !verifier.startsWith(crypto_pwhash_argon2id_STRPREFIX))
        return false;
    std::array<char, crypto_pwhash_STRBYTES> text{};
    // Copying into the zeroed buffer supplies the terminating NUL that crypto_pwhash_str_verify
    // expects.
    std::copy(verifier.cbegin(), verifier.cend(), text.begin());
    const SecretBytes secret(passcode);
    return crypto_pwhash_str_verify(text.data(), secret.bytes.constData(),
                                    static_cast<unsigned long long>(secret.bytes.size())) == 0;
}

} // namespace PasscodeVerifier

namespace PasscodeVerifier {

void wipe(QString& entry)
{
    if (!entry.isEmpty()) {
        QChar* characters = entry.data(); // detaches: only this entry's own buffer is overwritten
        sodium_memzero(characters, static_cast<size_t>(entry.size()) * sizeof(QChar));
    }
    entry.clear();
}

} // namespace PasscodeVerifier
