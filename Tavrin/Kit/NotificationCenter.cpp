/*
 * Keeps a token-keyed table of callbacks, each with the notification name it observes, behind a
 * mutex. post delivers asynchronously: it copies the matching callbacks under the lock, then
 * queues one main-scheduler task per observer outside it. Each task rechecks, through a weak
 * pointer to the table, that the centre still exists and the token is still registered before
 * calling.
 */
#include "Tavrin/Kit/NotificationCenter.h"

#include "Platform/Time/Scheduler.h"

#include <map>
#include <mutex>
#include <vector>

struct NotificationCenter::Observers {
    struct Entry {
        QString name;
        Callback callback;
    };
    std::mutex mutex;
    // The map is ordered by token, so matching callbacks are queued in registration order.
    std::map<Token, Entry> entries;
    // Tokens start at 1 and only increase, so a removed token is never handed out again and a late
    // delivery cannot reach a newer observer.
    Token nextToken = 1;

    bool contains(Token token)
    {
        std::lock_guard lock(mutex);
        return entries.count(token) != 0;
    }
};

NotificationCenter::NotificationCenter() : observers_(std::make_shared<Observers>()) {}

NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Callback callback)
{
    std::lock_guard lock(observers_->mutex);
    const Token token = observers_->nextToken++;
    observers_->entries.emplace(token, Observers::Entry{name, std::move(callback)});
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(observers_->mutex);
    observers_->entries.erase(token);
}

void NotificationCenter::post(const QString& name)
{
    std::vector<std::pair<Token, Callback>> matching;
    {
        std::lock_guard lock(observers_->mutex);
        // Callbacks are copied under the lock and run later without it, so a callback may add or
        // remove observers without deadlocking.
        for (const auto& [token, entry] : observers_->entries) {
            if (entry.name == name)
                matching.emplace_back(token, entry.callback);
        }
    }
    // A weak pointer keeps queued tasks from extending the table's life; once the centre is
    // destroyed, lock() fails and the task does nothing.
    std::weak_ptr<Observers> weak = observers_;
    for (auto& [token, callback] : matching) {
        Platform::Scheduler::current().mainAsync([weak, token = token, callback = std::move(callback)] {
            auto observers = weak.lock();
            if (observers && observers->contains(token))
                callback();
        });
    }
}
