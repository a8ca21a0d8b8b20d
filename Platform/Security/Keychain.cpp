/*
 * Provides the process-wide keychain and the generic replace and unlock. shared() returns a
 * keychain installed by setShared when there is one; otherwise it returns a RememberedKeychain,
 * built once, over the Secret Service and the file store. replace reads the old item before
 * removing it, so it can put the item back if the new add fails.
 */
#include "Platform/Security/Keychain.h"

#include "Platform/Security/FileKeychain.h"
#include "Platform/Security/RememberedKeychain.h"
#include "Platform/Security/SecretServiceKeychain.h"

#include <atomic>
#include <memory>

namespace Platform {

namespace {

// Not owned; atomic so that setShared and shared can run on different threads without a lock.
std::atomic<Keychain*> installed{nullptr};

std::unique_ptr<Keychain> chooseKeychain()
{
    // Function statics outlive the RememberedKeychain, which keeps only raw pointers to them.
    static SecretServiceKeychain secretService;
    static FileKeychain file;
    // The file store answers true to both checks, so it takes what the Secret Service cannot.
    return std::make_unique<RememberedKeychain>(
        RememberedKeychain::Backend{QStringLiteral("secret-service"), &secretService,
                                    [] { return SecretServiceKeychain::isRunning(); },
                                    [] { return SecretServiceKeychain::isReachable(); }},
        RememberedKeychain::Backend{QStringLiteral("file"), &file, [] { return true; }, [] { return true; }},
        RememberedKeychain::defaultChoicePath());
}

} // namespace

Keychain& Keychain::shared()
{
    if (auto* keychain = installed.load())
        return *keychain;
    // Built once, on first use; an installed keychain is still checked first on every call, so
    // setShared(nullptr) falls back to this one.
    static const std::unique_ptr<Keychain> chosen = chooseKeychain();
    return *chosen;
}

void Keychain::setShared(Keychain* keychain) { installed.store(keychain); }

int Keychain::replace(const QString& service, const QString& account, const QByteArray& data)
{
    QByteArray previous;
    const int found = copyMatching(service, account, &previous);
    // Errors other than "no item" return before anything is changed.
    if (found != errSecSuccess && found != errSecItemNotFound)
        return found;
    if (found == errSecSuccess) {
        if (const int removed = remove(service, account); removed != errSecSuccess && removed != errSecItemNotFound)
            return removed;
    }
    const int added = add(service, account, data);
    if (added != errSecSuccess && found == errSecSuccess)
        add(service, account, previous);
    return added;
}

int Keychain::unlock(const QString&, const QString&) { return errSecSuccess; }

} // namespace Platform
