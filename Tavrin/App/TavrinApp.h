#pragma once

#include "Tavrin/App/AppDelegate.h"

#include <QObject>

#include <memory>

// The application: one delegate for the process, and the first launch date stored once.
class TavrinApp : public QObject {
    Q_OBJECT

public:
    explicit TavrinApp(Platform::WatchSession* session, QObject* parent = nullptr);

    AppDelegate& delegate() { return delegate_; }
    Platform::WatchSession* watchSession() const { return session_; }

    static inline const QString firstLaunchDateKey = QStringLiteral("firstLaunchDate");

    // Files this launch, or a later launch handing them over, asks to add to the archive.
    void requestImport(const QStringList& files)
    {
        if (!files.isEmpty())
            emit importRequested(files);
    }

signals:
    void importRequested(const QStringList& files);

private:
    Platform::WatchSession* session_;
    AppDelegate delegate_;
};
