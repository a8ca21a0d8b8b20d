#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// Status codes of keychain operations, with the values of the platform they stand in for.
enum KeychainStatus : int {
    errSecSuccess = 0,
    errSecIO = -36,
    errSecParam = -50,
    errSecNotAvailable = -25291,
    errSecDuplicateItem = -25299,
    errSecItemNotFound = -25300,
    errSecInteractionNotAllowed = -25308,
    errSecDecode = -26275,
};

// A store of generic-password items, one secret per (service, account).
class Keychain {
public:
    virtual ~Keychain() = default;

    // Adds an item; errSecDuplicateItem when one exists for the pair.
    virtual int add(const QString& service, const QString& account, const QByteArray& data) = 0;
    // Reads an item's data; errSecItemNotFound when there is none. `data` may be null.
    virtual int copyMatching(const QString& service, const QString& account, QByteArray* data) = 0;
    // Removes the item; errSecItemNotFound when there was none.
    virtual int remove(const QString& service, const QString& account) = 0;

    // The Secret Service when a keyring is reachable, otherwise the file store; chosen at first use.
    static Keychain& shared();
    // Tests: installs another keychain; nullptr restores the chosen one.
    static void setShared(Keychain* keychain);
};

} // namespace Platform
