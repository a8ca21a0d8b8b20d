#pragma once

#include "Platform/Desktop/UserNotificationCenter.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

// Receipt notifications for recordings arriving from the watch. The first arrival of a run is
// posted at once with its own texts; arrivals within a few seconds of the previous one join the
// same notification, which is updated in place ("녹음 N개를 받았습니다", the latest recording in
// the body) once the arrivals pause, so a burst gives two posts, not one per recording.
class ReceiptAnnouncer {
public:
    using Completion = std::function<void(std::optional<QString> error)>;
    // The identifier of a new run's notification, given its first file name.
    using Identifier = std::function<QString(const QString& fileName)>;

    // An arrival this long after the previous one starts a notification of its own.
    static constexpr double joinWindow = 10;
    // Joined arrivals are shown once none came for this long, or at the latest this long after the
    // first of them.
    static constexpr double quietTime = 2;
    static constexpr double longestWait = 6;

    ReceiptAnnouncer(QString category, Identifier identifier);
    // What is still waiting is posted now.
    ~ReceiptAnnouncer();
    ReceiptAnnouncer(const ReceiptAnnouncer&) = delete;
    ReceiptAnnouncer& operator=(const ReceiptAnnouncer&) = delete;

    // Announces the arrival of `fileName`; `done` runs with the centre's answer to the post that
    // carries it. Main thread.
    void announce(const QString& fileName, Completion done);

    static QString singleTitle();
    static QString singleBody(const QString& fileName);
    static QString runTitle(int count);

private:
    struct Run;
    void flush();
    void scheduleFlush(qint64 nowMs);

    QString category_;
    Identifier identifier_;
    std::shared_ptr<Run> run_;
};
