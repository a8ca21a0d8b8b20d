// glib's headers use names that Qt defines as macros: they come first.
#include <libsecret/secret.h>

#include "Platform/Security/SecretServiceKeychain.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace Platform {

namespace {

// The Secret Service's bus name; it is only asked about through NameHasOwner, which does not start
// the service.
const char* const secretServiceName = "org.freedesktop.secrets";

const SecretSchema* schema()
{
    // Two string attributes; the entry with a null name ends the list. Only store() passes this
    // schema, and searches leave it out (see findItems).
    static const SecretSchema itemSchema = {
        "com.kestrune.Tavrin.GenericPassword",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &itemSchema;
}

// Owns a GError from a call and frees it at the end of the scope; message() is empty when no error
// was set.
struct ErrorHolder {
    GError* error = nullptr;
    ~ErrorHolder() { g_clear_error(&error); }
    QString message() const { return error ? QString::fromUtf8(error->message) : QString(); }
};

// Deleters that let unique_ptr drop GLib references: objects with g_object_unref, secret values
// and variants with their own unref.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
struct VariantUnref {
    void operator()(GVariant* variant) const { g_variant_unref(variant); }
};
using ServicePtr = std::unique_ptr<SecretService, ObjectUnref>;
using CollectionPtr = std::unique_ptr<SecretCollection, ObjectUnref>;
using ConnectionPtr = std::unique_ptr<GDBusConnection, ObjectUnref>;
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

// Logs the failure, then maps a locked keyring to errSecInteractionNotAllowed. Any other error, or
// none at all, becomes errSecNotAvailable.
int failure(const char* operation, const ErrorHolder& holder)
{
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Keychain (Secret Service): %1 failed: %2")
                                .arg(QString::fromLatin1(operation), holder.message())));
    if (holder.error && holder.error->domain == SECRET_ERROR && holder.error->code == SECRET_ERROR_IS_LOCKED)
        return errSecInteractionNotAllowed;
    return errSecNotAvailable;
}

// Fills the optional reason and returns false, so that each check can end in one return.
bool fail(QString* reason, const QString& text)
{
    if (reason)
        *reason = text;
    return false;
}

// Without an address GDBus would try to start a bus of its own; only a known bus is used.
bool sessionBusIsKnown()
{
    // A set address is taken as a known bus; otherwise a "bus" socket must exist under
    // XDG_RUNTIME_DIR, for example "<runtime dir>/bus".
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(runtime + "/bus");
}

bool serviceIsRunning(QString* reason)
{
    ErrorHolder holder;
    ConnectionPtr bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &holder.error));
    if (!bus)
        return fail(reason, QStringLiteral("no session bus: ") + holder.message());
    // Asks the bus daemon whether the name has an owner, waiting at most 5000 ms; the reply type
    // must be a single boolean.
    VariantPtr answer(g_dbus_connection_call_sync(bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                  "org.freedesktop.DBus", "NameHasOwner",
                                                  g_variant_new("(s)", secretServiceName), G_VARIANT_TYPE("(b)"),
                                                  G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &holder.error));
    if (!answer)
        return fail(reason, QStringLiteral("the session bus did not answer: ") + holder.message());
    gboolean running = FALSE;
    g_variant_get(answer.get(), "(b)", &running);
    // A true answer short-circuits; otherwise fail() sets the reason and yields false.
    return running || fail(reason, QStringLiteral("no Secret Service runs on the session bus"));
}

} // namespace

bool SecretServiceKeychain::isRunning(QString* reason)
{
    // Without a known bus, no connection to the session bus is attempted.
    if (!sessionBusIsKnown())
        return fail(reason, QStringLiteral("no session bus"));
    return serviceIsRunning(reason);
}

bool SecretServiceKeychain::isReachable(QString* reason)
{
    if (!isRunning(reason))
        return false;
    ErrorHolder holder;
    // Opening a session is needed before secret values can be carried over the bus.
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &holder.error));
    if (!service)
        return fail(reason, QStringLiteral("could not open the Secret Service: ") + holder.message());
    CollectionPtr collection(
        secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr,
                                         &holder.error));
    // A null collection without an error means the service has no default keyring.
    if (!collection)
        return fail(reason, holder.error ? holder.message() : QStringLiteral("there is no default keyring"));
    // A locked default keyring makes the store unusable for new items, which turns the first write
    // over to the other back end.
    if (secret_collection_get_locked(collection.get()))
        return fail(reason, QStringLiteral("the default keyring is locked"));
    return true;
}

namespace {

// The default collection's lock state: errSecSuccess when unlocked.
int defaultCollectionStatus()
{
    ErrorHolder holder;
    ServicePtr service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &holder.error));
    if (!service)
        return failure("open", holder);
    CollectionPtr collection(secret_collection_for_alias_sync(service.get(), SECRET_COLLECTION_DEFAULT,
                                                              SECRET_COLLECTION_NONE, nullptr, &holder.error));
    if (!collection)
        return holder.error ? failure("open the default keyring", holder) : int(errSecNotAvailable);
    // Checked before every store, so a write to a locked keyring returns
    // errSecInteractionNotAllowed instead of going ahead.
    return secret_collection_get_locked(collection.get()) ? int(errSecInteractionNotAllowed) : int(errSecSuccess);
}

int store(const QString& service, const QString& account, const QByteArray& data)
{
    if (const int status = defaultCollectionStatus(); status != errSecSuccess)
        return status;
    const QByteArray serviceText = service.toUtf8(), accountText = account.toUtf8();
    // The item's visible label; service "svc" and account "acct" give "svc (acct)".
    const QByteArray label = serviceText + " (" + accountText + ")";
    ValuePtr value(secret_value_new(data.constData(), data.size(), "application/octet-stream"));
    ErrorHolder holder;
    // Written into the default collection; the attribute pairs end with the nullptr.
    const gboolean stored = secret_password_store_binary_sync(
        schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.get(), nullptr, &holder.error, "service",
        serviceText.constData(), "account", accountText.constData(), nullptr);
    return stored ? int(errSecSuccess) : failure("store", holder);
}

} // namespace

int SecretServiceKeychain::add(const QString& service, const QString& account, const QByteArray& data)
{
    // Success means the pair exists, so the result is errSecDuplicateItem; any error, for example
    // a locked keyring, is returned as is. Only "no item" leads on to the store.
    if (const int existing = copyMatching(service, account, nullptr); existing != errSecItemNotFound)
        return existing == errSecSuccess ? int(errSecDuplicateItem) : existing;
    return store(service, account, data);
}

int SecretServiceKeychain::replace(const QString& service, const QString& account, const QByteArray& data)
{
    // Skips the existence check: storing with the same attributes replaces the item.
    return store(service, account, data);
}

namespace {

// Owns the search result: each item's reference and the list itself are freed together.
struct ItemList {
    GList* items = nullptr;
    ~ItemList() { g_list_free_full(items, g_object_unref); }
};

// Every item with the pair's attributes, locked or not. The search leaves the schema out: a
// collection that was locked when the keyring loaded it knows only hashed attribute values, and
// the schema is not among them, so a search by schema would miss its items.
bool findItems(SecretService* secretService, const QString& service, const QString& account, SecretSearchFlags flags,
               ItemList& found, ErrorHolder& holder)
{
    const QByteArray serviceText = service.toUtf8(), accountText = account.toUtf8();
    // The table copies neither keys nor values: the values point into serviceText and accountText,
    // which outlive the search because the table is released first.
    GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(serviceText.constData()));
    g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(accountText.constData()));
    // SECRET_SEARCH_ALL asks for every match, not just the first, so that locked duplicates are
    // seen too.
    found.items = secret_service_search_sync(secretService, nullptr, attributes,
                                             SecretSearchFlags(flags | SECRET_SEARCH_ALL), nullptr, &holder.error);
    g_hash_table_unref(attributes);
    // Judged by the error alone: an empty result is a null list and still counts as success.
    return !holder.error;
}

} // namespace

int SecretServiceKeychain::copyMatching(const QString& service, const QString& account, QByteArray* data)
{
    ErrorHolder holder;
    ServicePtr secretService(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &holder.error));
    if (!secretService)
        return failure("open", holder);
    // Found locked items come back without their secret; nothing is unlocked here (no prompt).
    ItemList found;
    // Secrets are loaded only for unlocked items.
    if (!findItems(secretService.get(), service, account, SECRET_SEARCH_LOAD_SECRETS, found, holder))
        return failure("lookup", holder);
    if (!found.items)
        return errSecItemNotFound;
    for (GList* each = found.items; each; each = each->next) {
        auto* item = static_cast<SecretItem*>(each->data);
        // Locked items and items without a secret are skipped; the first unlocked item with a
        // secret gives the answer.
        ValuePtr value(secret_item_get_locked(item) ? nullptr : secret_item_get_secret(item));
        if (!value)
            continue;
        if (data) {
            gsize length = 0;
            const gchar* bytes = secret_value_get(value.get(), &length);
            *data = QByteArray(bytes, static_cast<qsizetype>(length));
        }
        return errSecSuccess;
    }
    // Items matched but none of them could be read, so the answer is "locked" rather than "no
    // item", and RememberedKeychain does not go looking in the other store.
    std::fprintf(stderr, "%s\n", "Keychain (Secret Service): lookup failed: the keyring is locked");
    return errSecInteractionNotAllowed;
}

int SecretServiceKeychain::remove(const QString& service, const QString& account)
{
    ErrorHolder holder;
    ServicePtr secretService(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &holder.error));
    if (!secretService)
        return failure("open", holder);
    ItemList found;
    // No secrets are needed to delete, so none are loaded.
    if (!findItems(secretService.get(), service, account, SECRET_SEARCH_NONE, found, holder))
        return failure("remove", holder);
    if (!found.items)
        return errSecItemNotFound;
    // Every match is tried; the last failure decides. Example: one locked item and one deleted
    // without error give errSecInteractionNotAllowed.
    int status = errSecSuccess;
    for (GList* each = found.items; each; each = each->next) {
        auto* item = static_cast<SecretItem*>(each->data);
        if (secret_item_get_locked(item)) {
            status = errSecInteractionNotAllowed; // a locked item cannot be deleted without a prompt
            continue;
        }
        ErrorHolder deleting;
        if (!secret_item_delete_sync(item, nullptr, &deleting.error))
            status = failure("remove", deleting);
    }
    return status;
}

int SecretServiceKeychain::unlock(const QString& service, const QString& account)
{
    ErrorHolder holder;
    ServicePtr secretService(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &holder.error));
    if (!secretService)
        return failure("open", holder);
    ItemList found;
    if (!findItems(secretService.get(), service, account, SECRET_SEARCH_NONE, found, holder))
        return failure("lookup", holder);
    // Borrows the item pointers from found without new references, so g_list_free later frees only
    // the list cells.
    GList* locked = nullptr;
    for (GList* each = found.items; each; each = each->next) {
        if (secret_item_get_locked(static_cast<SecretItem*>(each->data)))
            locked = g_list_prepend(locked, each->data);
    }
    CollectionPtr collection;
    if (!found.items) {
        // No item seen: the default keyring, where a new one would go, is unlocked instead.
        collection.reset(secret_collection_for_alias_sync(secretService.get(), SECRET_COLLECTION_DEFAULT,
                                                          SECRET_COLLECTION_NONE, nullptr, &holder.error));
        if (collection && secret_collection_get_locked(collection.get()))
            locked = g_list_prepend(locked, collection.get());
        // A failure to find the default keyring is dropped: with nothing locked, the result is
        // errSecSuccess.
        g_clear_error(&holder.error);
    }
    if (!locked)
        return errSecSuccess;
    // The Secret Service shows its own prompt; this waits for the user's answer.
    const gint unlocked = secret_service_unlock_sync(secretService.get(), locked, nullptr, nullptr, &holder.error);
    g_list_free(locked);
    if (holder.error)
        return failure("unlock", holder);
    // Any count above zero counts as success, even when some objects stay locked; for example two
    // locked and one unlocked.
    if (unlocked > 0)
        return errSecSuccess;
    // No error and nothing unlocked: the user dismissed the prompt.
    std::fprintf(stderr, "%s\n", "Keychain (Secret Service): the keyring stays locked (the prompt was dismissed)");
    return errSecInteractionNotAllowed;
}

} // namespace Platform
