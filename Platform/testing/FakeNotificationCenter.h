#pragma once

#include "Platform/Desktop/UserNotificationCenter.h"

#include <vector>

namespace Testing {

// A notification center for model tests: records what it is asked and answers as configured.
// It installs itself as UserNotificationCenter::current() for its lifetime.
class FakeNotificationCenter final : public Platform::UserNotificationCenter {
public:
    // Completions either run inside the call, or are posted to Scheduler::current() like the real ones.
    enum class Completions { Immediate, ViaScheduler };

    explicit FakeNotificationCenter(Completions completions = Completions::ViaScheduler);
    ~FakeNotificationCenter() override;
    FakeNotificationCenter(const FakeNotificationCenter&) = delete;
    FakeNotificationCenter& operator=(const FakeNotificationCenter&) = delete;

    void requestAuthorization(int options, std::function<void(bool granted, std::optional<QString> error)> completion) override;
    void getNotificationSettings(std::function<void(Platform::AuthorizationStatus)> completion) override;
    void add(const Platform::NotificationRequest& request, std::function<void(std::optional<QString> error)> completion) override;

    // Answers.
    Platform::AuthorizationStatus status = Platform::AuthorizationStatus::Authorized;
    std::optional<QString> authorizationError;
    std::optional<QString> addError;

    // What was asked, in order.
    std::vector<int> authorizationRequests;
    int settingsRequests = 0;
    std::vector<Platform::NotificationRequest> added;

private:
    void complete(std::function<void()> work);
    Completions completions_;
};

} // namespace Testing
