/*
 * Drives the desktop portal's file chooser over D-Bus and reports its result once. ask builds the
 * options on the calling thread, then on a background worker reaches the bus and subscribes to the
 * Response signal of the request object whose path it predicts. Only then does it call OpenFile or
 * SaveFile. A FileChooserRequest holds the completion, turns Response or a failed call into an
 * Answer, and deletes itself after finishing. The streaming operators marshal each filter as a
 * name and a list of kind-and-pattern structures.
 */
#include "Platform/Desktop/FileChooserPortal.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Time/Scheduler.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QFile>
#include <QPointer>
#include <QRandomGenerator>

namespace Platform {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Registers the filter types with Qt's D-Bus type system; the static initializer runs once, even
// across threads.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<PortalFilterRule>();
        qDBusRegisterMetaType<QList<PortalFilterRule>>();
        qDBusRegisterMetaType<PortalFilter>();
        qDBusRegisterMetaType<QList<PortalFilter>>();
        return true;
    }();
    (void)registered;
}

// Globs become kind 0 rules and MIME types kind 1, globs first: {"*.png"} and {"image/jpeg"} give
// (0, "*.png"), (1, "image/jpeg").
PortalFilter portalFilter(const FileChooserPortal::Filter& filter)
{
    PortalFilter result{filter.name, {}};
    for (const QString& glob : filter.globs)
        result.rules.append({0, glob});
    for (const QString& type : filter.mimeTypes)
        result.rules.append({1, type});
    return result;
}

} // namespace

// One request in flight: its answer arrives as the Response signal of its request object.
class FileChooserRequest : public QObject {
    Q_OBJECT
public:
    FileChooserRequest(QObject* context, FileChooserPortal::Completion done)
        : context_(context), done_(std::move(done))
    {
        // The slots are connected by signature string, so these types must be known to the
        // meta-type system.
        qRegisterMetaType<QDBusMessage>();
        qRegisterMetaType<QDBusError>();
    }

    void finish(FileChooserPortal::Answer answer)
    {
        // Finishing happens once, so a late Response after a failed call does nothing; done is
        // skipped when context is gone, but the request still deletes itself.
        if (finished_)
            return;
        finished_ = true;
        if (context_)
            done_(std::move(answer));
        deleteLater();
    }

public slots:
    // Response (code, results), taken whole.
    void onResponse(const QDBusMessage& signal)
    {
        const QVariantList arguments = signal.arguments();
        // A missing code reads as 0; with no uris that ends as Cancelled.
        const uint response = arguments.value(0).toUInt();
        QVariantMap results;
        if (arguments.size() > 1) {
            const QVariant value = arguments.at(1);
            // The results map may arrive still marshalled as a QDBusArgument, which qdbus_cast
            // unpacks.
            results = value.userType() == qMetaTypeId<QDBusArgument>() ? qdbus_cast<QVariantMap>(value) : value.toMap();
        }
        FileChooserPortal::Answer answer;
        // Portal response codes: 0 success, 1 cancelled by the user, anything else ended another
        // way.
        if (response == 0) {
            answer.outcome = FileChooserPortal::Outcome::Chosen;
            const QVariant uris = results.value(QStringLiteral("uris"));
            const QStringList list = uris.userType() == qMetaTypeId<QDBusArgument>() ? qdbus_cast<QStringList>(uris) : uris.toStringList();
            for (const QString& uri : list)
                answer.files.append(QUrl(uri));
            if (answer.files.isEmpty())
                answer.outcome = FileChooserPortal::Outcome::Cancelled;
        } else if (response == 1) {
            answer.outcome = FileChooserPortal::Outcome::Cancelled;
        } else {
            consoleLine(QStringLiteral("The desktop's file chooser ended without an answer"));
            answer.outcome = FileChooserPortal::Outcome::Unavailable;
        }
        finish(std::move(answer));
    }
    // The reply only carries the request object path, already derived from the token, so it is
    // ignored.
    void onCallReply(const QDBusMessage&) {}
    void onCallFailed(const QDBusError& error)
    {
        consoleLine(QStringLiteral("No desktop file chooser: ") + error.message());
        // A failed call finishes with a default-constructed Answer.
        finish({});
    }

private:
    QPointer<QObject> context_;
    FileChooserPortal::Completion done_;
    bool finished_ = false;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilterRule& rule)
{
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilterRule& rule)
{
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter)
{
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter)
{
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

QString FileChooserPortal::windowHandle(quintptr windowId, const QString& platformName)
{
    // Only X11 windows get a handle: id 0x4e00003 on xcb gives "x11:4e00003", while any other
    // platform or id 0 gives an empty string.
    if (platformName != u"xcb" || windowId == 0)
        return {};
    return QStringLiteral("x11:") + QString::number(windowId, 16);
}

QVariantMap FileChooserPortal::options(const Request& request, const QString& token)
{
    registerTypes();
    // modal is always set; the token names the request object that ask subscribes to.
    QVariantMap options{{QStringLiteral("handle_token"), token}, {QStringLiteral("modal"), true}};
    if (!request.suggestedName.isEmpty())
        options.insert(QStringLiteral("current_name"), request.suggestedName);
    if (!request.folder.isEmpty())
        options.insert(QStringLiteral("current_folder"), QByteArray(QFile::encodeName(request.folder) + '\0'));
    if (request.multiple)
        options.insert(QStringLiteral("multiple"), true);
    if (!request.filters.isEmpty()) {
        QList<PortalFilter> filters;
        for (const Filter& filter : request.filters)
            filters.append(portalFilter(filter));
        options.insert(QStringLiteral("filters"), QVariant::fromValue(filters));
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(filters.constFirst()));
    }
    return options;
}

void FileChooserPortal::saveFile(const Request& request, QObject* context, Completion done)
{
    ask(QStringLiteral("SaveFile"), request, [] { return QDBusConnection::sessionBus(); }, context, std::move(done));
}

void FileChooserPortal::openFile(const Request& request, QObject* context, Completion done)
{
    ask(QStringLiteral("OpenFile"), request, [] { return QDBusConnection::sessionBus(); }, context, std::move(done));
}

void FileChooserPortal::ask(const QString& method, const Request& request, BusProvider bus, QObject* context,
                            Completion done)
{
    registerTypes();
    // A QPointer because the request deletes itself once finished; later paths check it before
    // use.
    QPointer<FileChooserRequest> pending(new FileChooserRequest(context, std::move(done)));
    // A random token keeps the object paths of concurrent requests apart.
    const QString token = QStringLiteral("tavrin%1").arg(QRandomGenerator::global()->generate());
    const QVariantMap chooserOptions = options(request, token);
    auto& scheduler = Scheduler::current();
    // The bus is reached, and the answer subscribed to before asking, off the main thread.
    scheduler.background([pending, method, request, chooserOptions, token, provider = std::move(bus), &scheduler] {
        QDBusConnection connection = provider();
        // Without a bus, or with the request already gone, finishing is done on the main thread
        // with a default Answer.
        if (!connection.isConnected() || !pending) {
            scheduler.mainAsync([pending] {
                if (pending)
                    pending->finish({});
            });
            return;
        }
        // The portal answers on a request object whose path it derives from our name and the token.
        const QString sender = connection.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString handle = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
        // Subscribing before the call means a Response sent right after the call cannot be missed.
        connection.connect(portalService, handle, requestInterface, QStringLiteral("Response"), pending.data(),
                           SLOT(onResponse(QDBusMessage)));
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, chooserInterface, method);
        // The arguments are parent window, title and options; a reply goes to onCallReply and is
        // ignored, while an error or timeout goes to onCallFailed.
        call.setArguments({request.parentWindow, request.title, chooserOptions});
        // The user may take minutes to choose; the call itself only returns the request object.
        connection.callWithCallback(call, pending.data(), SLOT(onCallReply(QDBusMessage)), SLOT(onCallFailed(QDBusError)));
    });
}

} // namespace Platform

#include "FileChooserPortal.moc"
