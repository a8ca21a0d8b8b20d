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
    // Stores `data` as the pair's only item, replacing one that exists. On failure the previous
    // item is still there. This version removes and adds, putting the old item back if the add
    // fails; stores that can replace in one step override it.
    virtual int replace(const QString& service, const QString& account, const QByteArray& data);
    // Asks the user, through the store's own prompt, to unlock what holds the pair's item. Blocks
    // until the prompt is answered: never call it on the main thread. errSecSuccess when the item
    // can be read now (or nothing was locked), errSecInteractionNotAllowed when it stays locked.
    // Stores without a lock have nothing to unlock.
    virtual int unlock(const QString& service, const QString& account);

    // The user's keychain: the Secret Service or the private file store, whichever holds the
    // item; the choice is made once and remembered (RememberedKeychain).
    static Keychain& shared();
    // Tests: installs another keychain; nullptr restores the chosen one.
    static void setShared(Keychain* keychain);
};

} // namespace Platform
