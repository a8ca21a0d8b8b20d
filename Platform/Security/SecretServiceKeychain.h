#pragma once

#include "Platform/Security/Keychain.h"

namespace Platform {

// Keychain items in the desktop's Secret Service (libsecret), attributes "service" and "account",
// stored in the default collection. The calls are synchronous D-Bus calls with a timeout.
class SecretServiceKeychain final : public Keychain {
public:
    // True when a session bus is known, a Secret Service is running on it (never activated from
    // here) and its default collection exists and is unlocked. Otherwise `reason` says why not.
    static bool isReachable(QString* reason = nullptr);
    // True when a session bus is known and a Secret Service runs on it, locked or not.
    static bool isRunning(QString* reason = nullptr);

    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int copyMatching(const QString& service, const QString& account, QByteArray* data) override;
    int remove(const QString& service, const QString& account) override;
    // Storing over an item with the same attributes replaces it in one step.
    int replace(const QString& service, const QString& account, const QByteArray& data) override;

    // Shows the Secret Service's unlock prompt for the keyring holding the item (or the default
    // keyring when no item is seen) and waits for the answer.
    int unlock(const QString& service, const QString& account) override;

    // Nothing but unlock() ever prompts: a locked keyring answers errSecInteractionNotAllowed.
};

} // namespace Platform
