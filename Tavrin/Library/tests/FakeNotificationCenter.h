/*
 * A notification center for tests that records every request and answers at once from its public
 * fields; while it exists, it is the current center.
 */
#pragma once

#include "Platform/Desktop/UserNotificationCenter.h"

#include <QStringList>

#include <vector>

namespace Testing {

// Records requests; answers with a configurable status and add error, synchronously.
class RecordingNotificationCenter final : public Platform::UserNotificationCenter {
public:
    RecordingNotificationCenter() { Platform::UserNotificationCenter::setCurrent(this); }
    ~RecordingNotificationCenter() override { Platform::UserNotificationCenter::setCurrent(nullptr); }

    void requestAuthorization(int options, std::function<void(bool, std::optional<QString>)> completion) override
    {
        requestedOptions = options;
        // Granted only when status is Authorized, and never with an error.
        completion(status == Platform::AuthorizationStatus::Authorized, std::nullopt);
    }
    void getNotificationSettings(std::function<void(Platform::AuthorizationStatus)> completion) override
    {
        completion(status);
    }
    void add(const Platform::NotificationRequest& request, std::function<void(std::optional<QString>)> completion) override
    {
        added.push_back(request);
        // The request is kept before the completion runs, so a completion already sees it in
        // added.
        completion(addError);
    }

    // Bodies in the order the requests were added.
    QStringList bodies() const
    {
        QStringList result;
        for (const auto& request : added)
            result.append(request.content.body);
        return result;
    }

    // Tests set these before the calls whose answers they want to shape.
    Platform::AuthorizationStatus status = Platform::AuthorizationStatus::Authorized;
    std::optional<QString> addError;
    int requestedOptions = 0;
    std::vector<Platform::NotificationRequest> added;
};

} // namespace Testing
