#pragma once

#include "Platform/WatchLink/WatchSession.h"
#include "Platform/testing/TestEnvironment.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace WatchLinkTesting {

// Records every callback; answers files and messages as the test sets it up.
class FakeDelegate : public Platform::WatchSessionDelegate {
public:
    struct File {
        QString path;
        QByteArray content;
        QVariantMap metadata;
    };

    std::optional<QString> fileError;      // returned for every file
    std::optional<QString> keepFilesIn;    // move each file into this folder before returning
    std::optional<QVariantMap> reply;      // given to every message

    void activationDidComplete(Platform::WatchActivationState state, const std::optional<QString>& error) override
    {
        record(state == Platform::WatchActivationState::Activated ? "activated" : "not activated: " + error.value_or("").toStdString());
    }
    void sessionDidBecomeInactive() override { record("inactive"); }
    void sessionDidDeactivate() override { record("deactivated"); }

    std::optional<Platform::FileRefusal> didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata) override
    {
        QFile file(temporaryFile);
        file.open(QIODevice::ReadOnly);
        {
            std::lock_guard lock(mutex_);
            files.push_back({temporaryFile, file.readAll(), metadata});
        }
        if (keepFilesIn)
            QFile::rename(temporaryFile, *keepFilesIn + "/" + metadata.value("filename").toString());
        record("file");
        if (fileError)
            return Platform::FileRefusal{409, *fileError};
        return std::nullopt;
    }

    void didReceiveMessage(const QVariantMap& message, const Reply& replyHandler) override
    {
        {
            std::lock_guard lock(mutex_);
            messages.push_back(message);
        }
        if (reply)
            replyHandler(*reply);
        record("message");
    }

    // Waits (real time, bounded) until `count` callbacks have arrived.
    bool waitForEvents(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
    }
    std::vector<std::string> events()
    {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

    std::vector<File> files;
    std::vector<QVariantMap> messages;

private:
    void record(const std::string& event)
    {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        threads_.push_back(std::this_thread::get_id());
        changed_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<std::thread::id> threads_;
};

// The status line's code and everything the server wrote, for requests a well-behaved client
// would never send.
struct RawAnswer {
    int status = 0;
    QByteArray text;
};

// Sends `request` as is and reads until the server hangs up; with `hangUp`, closes right after sending.
RawAnswer rawExchange(const QString& socketPath, const QByteArray& request, bool hangUp = false);

// A session on a socket in a temporary home, activated with a fake delegate.
class WatchSessionTest : public ::testing::Test {
protected:
    void SetUp() override;

    QString stagingFolder() const { return home.dataHome() + "/tavrin/incoming"; }
    QStringList stagedFiles() const;
    QString writeFile(const QString& name, const QByteArray& content) const;

    Testing::TemporaryHome home;
    QString socketPath = home.runtimeDir() + "/tavrin/watch.sock";
    FakeDelegate delegate;
    Platform::WatchSession session{socketPath};
};

QByteArray patternBytes(qsizetype size);

// A client that connects, sends `start` and then stays silent until it goes.
class IdleClient {
public:
    explicit IdleClient(const QString& socketPath, const QByteArray& start = {});
    ~IdleClient();
    IdleClient(const IdleClient&) = delete;
    IdleClient& operator=(const IdleClient&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Whether the server still holds the connection (it has neither answered nor hung up).
    bool heldByServer() const;
    // Everything the server wrote until it hung up; none when it still held the connection
    // after the receive timeout.
    std::optional<QByteArray> readAnswer();

private:
    int fd_ = -1;
};

// Waits (real time, bounded) until `condition` holds; for effects of the link thread that no
// callback reports.
bool eventually(const std::function<bool()>& condition);

} // namespace WatchLinkTesting
