/*
 * Posts notifications to the desktop's notification server over D-Bus and maps the server's ids
 * back to request identifiers. Public calls move to the center's thread through onOwnThread, ask
 * the delegate how to present when the app is in front, and end in post's Notify call; completions
 * are handed to onMain. remember keeps two maps in step, so a repeated identifier replaces its
 * notification. The ActivationToken, ActionInvoked and NotificationClosed slots find nothing to do
 * for ids not in those maps and clear what they use.
 */
#include "Platform/Desktop/DesktopNotificationCenter.h"

#include "Platform/Time/Scheduler.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>

namespace Platform {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString noBus = QStringLiteral("No D-Bus session bus");
constexpr int callTimeoutMs = 5000;
const QString defaultAction = QStringLiteral("default");
// The label of the default action; servers show it only where they list actions as buttons.
QString defaultActionLabel() { return DesktopNotificationCenter::tr("열기"); }

QString describeError(const QDBusError& error)
{
    return error.message().isEmpty() ? error.name() : error.message();
}

// The desktop-entry hint ties the notification to the app's desktop file; a sound is asked for
// only when the presentation allows it and the content wants the default sound.
QVariantMap hintsFor(const NotificationContent& content, bool withSound)
{
    QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("tavrin")}};
    if (withSound && content.defaultSound)
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    if (!content.categoryIdentifier.isEmpty())
        hints.insert(QStringLiteral("category"), content.categoryIdentifier);
    return hints;
}

template <typename Completion, typename... Values>
void onMain(Completion completion, Values... values)
{
    Scheduler::current().mainAsync([completion = std::move(completion), values...] { completion(values...); });
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QDBusConnection connection, InFront appInFront)
    : connection_(std::move(connection)), appInFront_(std::move(appInFront))
{
    // Without a bus nothing is subscribed; later calls then report noBus or, for settings, Denied.
    if (!connection_.isConnected())
        return;
    connection_.connect(service, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                        SLOT(onActionInvoked(uint, QString)));
    connection_.connect(service, objectPath, interfaceName, QStringLiteral("ActivationToken"), this,
                        SLOT(onActivationToken(uint, QString)));
    connection_.connect(service, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                        SLOT(onNotificationClosed(uint, uint)));
}

// Needs a GUI application instance: with none, or only a QCoreApplication, it answers false.
bool DesktopNotificationCenter::applicationIsActive()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
           && QGuiApplication::applicationState() == Qt::ApplicationActive;
}

// The options are ignored. Only a missing bus yields an error text; a server that fails to answer
// gives granted false without one.
void DesktopNotificationCenter::requestAuthorization(int, std::function<void(bool, std::optional<QString>)> completion)
{
    onOwnThread([this, completion = std::move(completion)] {
        if (!connection_.isConnected()) {
            onMain(completion, false, std::optional<QString>(noBus));
            return;
        }
        // A desktop cannot refuse single kinds of presentation: a server that answers shows everything.
        queryServer([completion](bool answered) { onMain(completion, answered, std::optional<QString>()); });
    });
}

void DesktopNotificationCenter::getNotificationSettings(std::function<void(AuthorizationStatus)> completion)
{
    onOwnThread([this, completion = std::move(completion)] {
        queryServer([completion](bool answered) {
            onMain(completion, answered ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied);
        });
    });
}

void DesktopNotificationCenter::add(const NotificationRequest& request, std::function<void(std::optional<QString>)> completion)
{
    onOwnThread([this, request, completion = std::move(completion)] {
        if (!connection_.isConnected()) {
            onMain(completion, std::optional<QString>(noBus));
            return;
        }
        // Without a delegate, or with the app in the background, the notification is posted with
        // sound allowed and willPresent is skipped.
        auto* delegate = this->delegate();
        if (!delegate || !appInFront_()) {
            post(request, true, completion);
            return;
        }
        // The QPointer drops the answer, and with it the completion, if the center is destroyed
        // first; invokeMethod brings present back onto the center's thread.
        delegate->willPresent(request, [self = QPointer(this), request, completion](int options) {
            // The delegate may answer later or from another thread.
            if (self)
                QMetaObject::invokeMethod(self, [self, request, options, completion] { self->present(request, options, completion); });
        });
    });
}

// Runs the work inline when already on the center's thread, else queues it there, so the maps and
// the connection are used from that thread.
void DesktopNotificationCenter::onOwnThread(std::function<void()> work)
{
    if (QThread::currentThread() == thread())
        work();
    else
        QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void DesktopNotificationCenter::present(const NotificationRequest& request, int options, AddCompletion completion)
{
    // Options are a bit set: without the alert bit the request counts as delivered and nothing is
    // posted; the sound bit alone cannot make it show.
    if (!(options & PresentationAlert)) {
        onMain(completion, std::optional<QString>()); // delivered, but not shown
        return;
    }
    post(request, options & PresentationSound, std::move(completion));
}

void DesktopNotificationCenter::post(const NotificationRequest& request, bool withSound, AddCompletion completion)
{
    // An identifier already posted passes its server id as replaces_id, so the server updates that
    // notification; 0 asks for a new one. For example, an identifier mapped to 12 sends 12.
    const auto previous = idsByIdentifier_.find(request.identifier);
    const uint replacesId = previous == idsByIdentifier_.end() ? 0 : previous->second;
    QDBusMessage call = QDBusMessage::createMethodCall(service, objectPath, interfaceName, QStringLiteral("Notify"));
    // Notify's arguments in order: app name, replaces id, empty icon, summary, body, the default
    // action's key and label pair, hints, and timeout -1 for the server's default.
    call << QStringLiteral("Tavrin") << replacesId << QString() << request.content.title << request.content.body
         << QStringList{defaultAction, defaultActionLabel()} << hintsFor(request.content, withSound) << -1;
    whenFinished(new QDBusPendingCallWatcher(connection_.asyncCall(call, callTimeoutMs), this),
                 [this, identifier = request.identifier, completion = std::move(completion)](QDBusPendingCallWatcher& watcher) {
                     QDBusPendingReply<uint> reply = watcher;
                     if (reply.isError()) {
                         onMain(completion, std::optional<QString>(describeError(reply.error())));
                         return;
                     }
                     // Stored before the completion is queued, so a click arriving afterwards
                     // finds the identifier.
                     remember(identifier, reply.value());
                     onMain(completion, std::optional<QString>());
                 });
}

// Asks GetServerInformation; any reply counts as a server, any error or 5000 ms timeout as none.
void DesktopNotificationCenter::queryServer(std::function<void(bool answered)> answer)
{
    if (!connection_.isConnected()) {
        answer(false);
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(service, objectPath, interfaceName, QStringLiteral("GetServerInformation"));
    whenFinished(new QDBusPendingCallWatcher(connection_.asyncCall(call, callTimeoutMs), this),
                 [answer = std::move(answer)](QDBusPendingCallWatcher& watcher) {
                     answer(!watcher.isError());
                 });
}

void DesktopNotificationCenter::whenFinished(QDBusPendingCallWatcher* watcher,
                                             std::function<void(QDBusPendingCallWatcher&)> handler)
{
    // The watcher is deleted after the handler has read it; as a child of the center it also goes
    // with the center.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [handler = std::move(handler)](QDBusPendingCallWatcher* finished) {
        handler(*finished);
        finished->deleteLater();
    });
}

// Drops the reverse entry of the identifier's previous id first. Posted as 5, then reposted as 9:
// id 5 is removed, so a later NotificationClosed(5) no longer forgets the mapping to 9.
void DesktopNotificationCenter::remember(const QString& identifier, uint id)
{
    if (const auto previous = idsByIdentifier_.find(identifier); previous != idsByIdentifier_.end())
        identifiersById_.erase(previous->second);
    idsByIdentifier_[identifier] = id;
    identifiersById_[id] = identifier;
}

void DesktopNotificationCenter::forget(uint id)
{
    const auto found = identifiersById_.find(id);
    if (found == identifiersById_.end())
        return;
    idsByIdentifier_.erase(found->second);
    identifiersById_.erase(found);
}

void DesktopNotificationCenter::onActivationToken(uint id, const QString& token)
{
    // Sent just before ActionInvoked; kept only for notifications of ours.
    if (identifiersById_.count(id))
        activationTokens_[id] = token;
}

void DesktopNotificationCenter::onActionInvoked(uint id, const QString& actionKey)
{
    const auto found = identifiersById_.find(id);
    if (found == identifiersById_.end() || actionKey != defaultAction)
        return; // another program's notification, or an action we never offered
    const QString identifier = found->second;
    const auto token = activationTokens_.find(id);
    // The token is used once: an empty string is passed when the server sent none, and the entry
    // is erased either way.
    const QString activationToken = token == activationTokens_.end() ? QString() : token->second;
    activationTokens_.erase(id);
    openApp(activationToken);
    if (auto* delegate = this->delegate())
        delegate->didReceiveResponse(identifier, [] {});
}

void DesktopNotificationCenter::onNotificationClosed(uint id, uint)
{
    // Dismissed, expired or closed by a program: no answer from the user.
    activationTokens_.erase(id);
    // Clearing the token too keeps activationTokens_ from keeping tokens of notifications that
    // were never clicked.
    forget(id);
}

} // namespace Platform
