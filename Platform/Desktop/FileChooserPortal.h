#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <functional>

namespace Platform {

// The desktop's own file chooser through org.freedesktop.portal.FileChooser (SaveFile,
// OpenFile). A request returns at once; the answer comes on the main thread: the chosen files,
// a cancel, or "unavailable" when no portal answers, so the caller can show a dialog of its own.
class FileChooserPortal {
public:
    // One filter: a name and its glob patterns ("*.m4a") and MIME types ("audio/mp4").
    struct Filter {
        QString name;
        QStringList globs;
        QStringList mimeTypes;
    };
    struct Request {
        QString parentWindow; // "x11:<hex>" or empty
        QString title;
        QString suggestedName; // SaveFile only
        QString folder;        // a local folder to start in
        QList<Filter> filters;
        bool multiple = false; // OpenFile only
    };
    enum class Outcome { Chosen, Cancelled, Unavailable };
    struct Answer {
        Outcome outcome = Outcome::Unavailable;
        QList<QUrl> files;
    };
    using Completion = std::function<void(Answer)>;
    // Provides the session bus; called on a background worker. A disconnected one means "no bus".
    using BusProvider = std::function<QDBusConnection()>;

    static void saveFile(const Request& request, QObject* context, Completion done);
    static void openFile(const Request& request, QObject* context, Completion done);
    // The same on a given bus (tests).
    static void ask(const QString& method, const Request& request, BusProvider bus, QObject* context, Completion done);

    // The parent-window handle of a native window on X11 ("x11:" and its id in hex), else empty.
    static QString windowHandle(quintptr windowId, const QString& platformName);
    // The options a request sends (a{sv}); the token names the request's object.
    static QVariantMap options(const Request& request, const QString& token);
};

// The portal's filter structures, a(sa(us)).
struct PortalFilterRule {
    uint kind = 0; // 0 glob, 1 MIME type
    QString pattern;
};
struct PortalFilter {
    QString name;
    QList<PortalFilterRule> rules;
};

QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilterRule& rule);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilterRule& rule);
QDBusArgument& operator<<(QDBusArgument& argument, const PortalFilter& filter);
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalFilter& filter);

} // namespace Platform

Q_DECLARE_METATYPE(Platform::PortalFilterRule)
Q_DECLARE_METATYPE(Platform::PortalFilter)
