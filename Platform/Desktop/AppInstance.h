#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QSocketNotifier;

namespace Platform {

class AppInstanceClient;

// The answer channel of one request from another process; the connection closes when the last
// copy goes or `finish` is called.
class AppInstanceReply {
public:
    explicit AppInstanceReply(AppInstanceClient* client);
    ~AppInstanceReply();
    AppInstanceReply(const AppInstanceReply&) = delete;
    AppInstanceReply& operator=(const AppInstanceReply&) = delete;

    void send(const QVariantMap& answer);
    void finish(const QVariantMap& answer);

private:
    QPointer<AppInstanceClient> client_;
};

// One app per user. The first process to claim holds a lock file and listens on a socket beside
// it (in the private runtime folder); a later one hands it a request (one JSON object) and reads
// its answers (JSON objects, one a line) until it hangs up. Requests are read without blocking.
class AppInstance : public QObject {
    Q_OBJECT

public:
    // `socketPath`: <runtime>/tavrin/instance.sock; the lock file is the same path with ".lock".
    explicit AppInstance(QString socketPath, QObject* parent = nullptr);
    ~AppInstance() override;

    // Becomes the one instance: false (with the reason in `error`) when another one holds the claim.
    bool claim(QString* error = nullptr);
    // Gives the claim up: stops listening and removes the socket and the lock file.
    void release();
    bool isClaimed() const { return lockFd_ >= 0; }
    QString socketPath() const { return socketPath_; }

    // For a process that is not the instance: sends `request` and returns the answers that came
    // before the instance hung up; none when no instance could be reached.
    static std::optional<std::vector<QVariantMap>> send(const QString& socketPath, const QVariantMap& request,
                                                        std::chrono::milliseconds timeout);

    static constexpr qint64 maxRequestBytes = 1024 * 1024;

signals:
    void requestReceived(const QVariantMap& request, const std::shared_ptr<Platform::AppInstanceReply>& reply);

private:
    void acceptClients();

    QString socketPath_;
    int lockFd_ = -1;
    int listenFd_ = -1;
    QSocketNotifier* listening_ = nullptr;
};

// One connection to the instance: reads its request line, writes the answers, never blocking.
class AppInstanceClient : public QObject {
    Q_OBJECT

public:
    AppInstanceClient(int fd, QObject* parent);
    ~AppInstanceClient() override;

    void write(const QByteArray& bytes);
    // Closes once everything written has gone out.
    void close();

signals:
    void requestLine(const QByteArray& line);

private:
    void readSome();
    void writeSome();
    void closeNow();

    int fd_;
    QSocketNotifier* reading_;
    QSocketNotifier* writing_;
    QByteArray in_;
    QByteArray out_;
    bool requested_ = false;
    bool closing_ = false;
};

} // namespace Platform
