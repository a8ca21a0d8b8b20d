/*
 * Routes each keychain operation to one of two back ends according to a one-line choice file.
 * chosen() rereads that file on every operation; writes go through chooseForWriting(), which
 * records a back end when none is recorded; lookups without a choice search both and record where
 * the item was found. Every public operation holds the recursive mutex while it reads or writes
 * the choice file and calls a back end.
 */
#include "Platform/Security/RememberedKeychain.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Preferences/AtomicFile.h"

#include <QFile>
#include <QFileInfo>

namespace Platform {

RememberedKeychain::RememberedKeychain(Backend preferred, Backend fallback, std::optional<QString> choicePath)
    : preferred_(std::move(preferred)), fallback_(std::move(fallback)), choicePath_(std::move(choicePath))
{
}

QString RememberedKeychain::defaultChoicePath() { return Paths::dataHome() + "/tavrin/keychain-backend"; }

// An explicit path fixed at construction wins; otherwise the default path is computed again on
// each call.
QString RememberedKeychain::choicePath() const { return choicePath_ ? *choicePath_ : defaultChoicePath(); }

RememberedKeychain::Backend* RememberedKeychain::chosen()
{
    const QString path = choicePath();
    QFile file(path);
    // No file means no choice: reads search both back ends and the next write makes one.
    if (!file.exists())
        return nullptr;
    if (!file.open(QIODevice::ReadOnly)) {
        consoleLine(QStringLiteral("Could not read the keychain choice %1: %2").arg(path, file.errorString()));
        return nullptr;
    }
    // At most 64 bytes, trimmed, so the newline written by remember() drops off: "file\n" matches
    // the back end named "file".
    const QString name = QString::fromUtf8(file.read(64)).trimmed();
    for (Backend* backend : {&preferred_, &fallback_}) {
        if (backend->name == name)
            return backend;
    }
    // An unknown name counts as no choice; the next write then picks a back end and overwrites the
    // file.
    consoleLine(QStringLiteral("The keychain choice %1 names no known store (\"%2\"); looking in both").arg(path, name));
    return nullptr;
}

QString RememberedKeychain::chosenName() const
{
    std::lock_guard lock(mutex_);
    // chosen() only reads the file, but it returns a mutable pointer and so is not const.
    auto* self = const_cast<RememberedKeychain*>(this);
    const Backend* backend = self->chosen();
    return backend ? backend->name : QString();
}

void RememberedKeychain::remember(Backend& backend)
{
    const QString path = choicePath();
    QString error;
    // The directory is made private first, and the file is written atomically with mode 0600. A
    // failure is only logged and the operation goes on, so the choice is made again on a later
    // call.
    if (!Paths::ensurePrivateDirectory(QFileInfo(path).absolutePath()) ||
        !writeFileAtomically(path, backend.name.toUtf8() + '\n', &error, 0600))
        consoleLine(QStringLiteral("Could not remember the keychain choice in %1: %2").arg(path, error));
}

RememberedKeychain::Backend& RememberedKeychain::chooseForWriting()
{
    if (Backend* backend = chosen())
        return *backend;
    // The preferred back end is picked only when it can take an item now. With a Secret Service
    // whose default keyring is locked, the first store goes to the fallback, and the fallback
    // stays chosen.
    Backend& backend = preferred_.usable() ? preferred_ : fallback_;
    remember(backend);
    return backend;
}

int RememberedKeychain::add(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    // chooseForWriting may record the choice before the add runs; a failing add leaves the choice
    // recorded.
    return chooseForWriting().keychain->add(service, account, data);
}

int RememberedKeychain::replace(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    return chooseForWriting().keychain->replace(service, account, data);
}

int RememberedKeychain::copyMatching(const QString& service, const QString& account, QByteArray* data)
{
    std::lock_guard lock(mutex_);
    Backend* backend = chosen();
    if (!backend)
        return lookupWithoutChoice(service, account, data);
    const int status = backend->keychain->copyMatching(service, account, data);
    // Only "no item" goes on to the other back end; any other answer, errors included, is returned
    // as it is.
    if (status != errSecItemNotFound)
        return status;
    Backend& elsewhere = other(*backend);
    QByteArray found;
    // An error from the other back end is answered as "no item" here, since the chosen back end
    // gave that answer.
    if (!elsewhere.present() || elsewhere.keychain->copyMatching(service, account, &found) != errSecSuccess)
        return errSecItemNotFound;
    // Found where it was stored before the choice was remembered: moved over once.
    if (const int added = backend->keychain->add(service, account, found); added == errSecSuccess) {
        // The old copy is removed only after the chosen back end accepted it, so a failed move
        // loses nothing; the remove's status is ignored.
        elsewhere.keychain->remove(service, account);
        consoleLine(QStringLiteral("Keychain: moved the item of %1 from the %2 store to the %3 store")
                        .arg(service, elsewhere.name, backend->name));
    }
    // The found data is returned even when the move failed.
    if (data)
        *data = found;
    return errSecSuccess;
}

int RememberedKeychain::lookupWithoutChoice(const QString& service, const QString& account, QByteArray* data)
{
    // The first real error wins over "no item". Example: the preferred store answers
    // errSecInteractionNotAllowed and the fallback answers not found, so the result is
    // errSecInteractionNotAllowed. A success in either store returns at once and is remembered.
    int firstError = errSecItemNotFound;
    for (Backend* backend : {&preferred_, &fallback_}) {
        if (!backend->present())
            continue;
        const int status = backend->keychain->copyMatching(service, account, data);
        if (status == errSecSuccess) {
            remember(*backend);
            return status;
        }
        if (status != errSecItemNotFound && firstError == errSecItemNotFound)
            firstError = status;
    }
    // A keyring that could not answer may hold the item: that is not "no item".
    return firstError;
}

int RememberedKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex_);
    // The chosen back end is asked even when its present() check fails; the other back end only
    // when present. Example: the fallback is chosen and answers not found while the preferred
    // store removes the item, which gives errSecSuccess. An error from the chosen store replaces
    // that status whatever the order.
    int status = errSecItemNotFound;
    Backend* backend = chosen();
    for (Backend* each : {&preferred_, &fallback_}) {
        if (each != backend && !each->present())
            continue;
        const int removed = each->keychain->remove(service, account);
        if (each == backend && removed != errSecItemNotFound)
            status = removed; // the chosen store's answer counts, errors included
        else if (removed == errSecSuccess && status == errSecItemNotFound)
            status = removed;
    }
    return status;
}

int RememberedKeychain::unlock(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex_);
    if (Backend* backend = chosen())
        return backend->keychain->unlock(service, account);
    // With no choice, every present back end is unlocked; a later failure overwrites an earlier
    // one.
    int status = errSecSuccess;
    for (Backend* backend : {&preferred_, &fallback_}) {
        if (backend->present())
            if (const int unlocked = backend->keychain->unlock(service, account); unlocked != errSecSuccess)
                status = unlocked;
    }
    return status;
}

} // namespace Platform
