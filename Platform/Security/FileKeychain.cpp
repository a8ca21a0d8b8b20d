/*
 * Keeps keychain items in one XML property list that holds a list of dicts with service, account
 * and data keys. Each public operation takes mutex_, loads the whole file into a list of Item,
 * changes that list in memory and, if it changed, writes the whole list back through store. load
 * treats a missing file as an empty store. It also treats unparsable content as empty, after
 * moving the file aside, so only open and write failures reach callers as errSecIO.
 */
#include "Platform/Security/FileKeychain.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Desktop/Paths.h"
#include "Platform/Preferences/PropertyList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace Platform {

namespace {

void logLine(const QString& line) { std::fprintf(stderr, "%s\n", qPrintable(line)); }

bool isString(const QVariant& value) { return value.typeId() == QMetaType::QString; }

void moveAside(const QString& path, const QString& problem)
{
    // The millisecond UTC suffix gives each moved-aside copy its own name unless two moves fall in
    // the same millisecond.
    const QString aside = path + ".corrupt-" +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss.zzz'Z'"));
    // A failed rename is only logged; either way the caller goes on with an empty store.
    const bool moved = QFile::rename(path, aside);
    logLine(QStringLiteral("Keychain store %1 is unreadable (%2); %3, starting with an empty store")
                .arg(path, problem,
                     moved ? QStringLiteral("moved it aside to ") + aside : QStringLiteral("could not move it aside")));
}

} // namespace

FileKeychain::FileKeychain(std::optional<QString> path) : path_(std::move(path)) {}

QString FileKeychain::defaultPath() { return Paths::dataHome() + "/tavrin/keychain.plist"; }

QString FileKeychain::path() const { return path_ ? *path_ : defaultPath(); }

int FileKeychain::add(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    QList<Item> items;
    if (const int status = load(items); status != errSecSuccess)
        return status;
    // add refuses a second item for the same service and account, so pairs stay unique and indexOf
    // can stop at the first match.
    if (indexOf(items, service, account) >= 0)
        return errSecDuplicateItem;
    items.append({service, account, data});
    return store(items);
}

int FileKeychain::copyMatching(const QString& service, const QString& account, QByteArray* data)
{
    std::lock_guard lock(mutex_);
    QList<Item> items;
    if (const int status = load(items); status != errSecSuccess)
        return status;
    const qsizetype index = indexOf(items, service, account);
    if (index < 0)
        return errSecItemNotFound;
    // data may be null, which tests whether the item exists without copying it.
    if (data)
        *data = items[index].data;
    return errSecSuccess;
}

int FileKeychain::remove(const QString& service, const QString& account)
{
    std::lock_guard lock(mutex_);
    QList<Item> items;
    if (const int status = load(items); status != errSecSuccess)
        return status;
    const qsizetype index = indexOf(items, service, account);
    if (index < 0)
        return errSecItemNotFound;
    items.removeAt(index);
    return store(items);
}

int FileKeychain::replace(const QString& service, const QString& account, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    QList<Item> items;
    if (const int status = load(items); status != errSecSuccess)
        return status;
    // Updates the item in place or appends a new one, so replace doubles as an insert and keeps
    // the existing order.
    if (const qsizetype index = indexOf(items, service, account); index >= 0)
        items[index].data = data;
    else
        items.append({service, account, data});
    return store(items);
}

qsizetype FileKeychain::indexOf(const QList<Item>& items, const QString& service, const QString& account)
{
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (items[i].service == service && items[i].account == account)
            return i;
    }
    // -1 means no item has this service and account.
    return -1;
}

int FileKeychain::load(QList<Item>& items) const
{
    const QString file = path();
    QFile input(file);
    // A missing file is an empty store, not an error, and items is left untouched.
    if (!input.exists())
        return errSecSuccess;
    if (!input.open(QIODevice::ReadOnly)) {
        logLine(QStringLiteral("Could not read the keychain store %1: %2").arg(file, input.errorString()));
        return errSecIO;
    }
    const PropertyList::ParseResult parsed = PropertyList::fromXml(input.readAll());
    input.close();
    // A parse failure and a root that is not a list both count as corruption: the file is moved
    // aside and the caller gets success with no items.
    if (!parsed.value || parsed.value->typeId() != QMetaType::QVariantList) {
        moveAside(file, parsed.value ? QStringLiteral("not a list of items") : parsed.error);
        return errSecSuccess;
    }
    for (const QVariant& entry : parsed.value->toList()) {
        const QVariantMap map = entry.toMap();
        const QVariant service = map.value("service"), account = map.value("account"), data = map.value("data");
        // A non-map entry yields an empty map from toMap, so the string and data checks catch it
        // too; one bad entry discards the entries read so far rather than loading part of the
        // store.
        if (entry.typeId() != QMetaType::QVariantMap || !isString(service) || !isString(account) ||
            data.typeId() != QMetaType::QByteArray) {
            items.clear();
            moveAside(file, QStringLiteral("an item is malformed"));
            return errSecSuccess;
        }
        items.append({service.toString(), account.toString(), data.toByteArray()});
    }
    return errSecSuccess;
}

int FileKeychain::store(const QList<Item>& items) const
{
    const QString file = path();
    // The folder is created before writing, so a first add on a new machine also works.
    if (!Paths::ensurePrivateDirectory(QFileInfo(file).absolutePath())) {
        logLine(QStringLiteral("Could not create the folder of the keychain store %1").arg(file));
        return errSecIO;
    }
    QVariantList list;
    for (const Item& item : items)
        list.append(QVariantMap{{"service", item.service}, {"account", item.account}, {"data", item.data}});
    QString error;
    // An empty list still writes a document, so removing the last item leaves an empty list on
    // disk rather than no file.
    if (!writeFileAtomically(file, PropertyList::toXml(list), &error, 0600)) {
        logLine(QStringLiteral("Could not write the keychain store %1: %2").arg(file, error));
        return errSecIO;
    }
    return errSecSuccess;
}

} // namespace Platform
