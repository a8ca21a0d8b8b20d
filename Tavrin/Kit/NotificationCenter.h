#pragma once

#include <QString>

#include <functional>
#include <memory>

// The in-process notification centre: named notifications without object or user info, each
// delivered to its observers on the main queue.
class NotificationCenter {
public:
    using Token = quint64;
    using Callback = std::function<void()>;

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    Token addObserver(const QString& name, Callback callback);
    // An observer removed before a pending delivery does not get it.
    void removeObserver(Token token);
    void post(const QString& name);

private:
    struct Observers;
    std::shared_ptr<Observers> observers_; // pending deliveries hold it weakly
};
