/*
 * Implements the fake notification center. Each call is recorded on the public fields, and its
 * completion is built from the answers configured at that moment. The completion then runs inside
 * the call or is posted to the scheduler's main queue, depending on the Completions mode.
 */
#include "FakeNotificationCenter.h"

#include "Platform/Time/Scheduler.h"

namespace Testing {

using Platform::AuthorizationStatus;

FakeNotificationCenter::FakeNotificationCenter(Completions completions) : completions_(completions)
{
    // Installs the fake as the current center; the destructor clears it again.
    setCurrent(this);
}

FakeNotificationCenter::~FakeNotificationCenter() { setCurrent(nullptr); }

void FakeNotificationCenter::requestAuthorization(int options, std::function<void(bool, std::optional<QString>)> completion)
{
    authorizationRequests.push_back(options);
    // Granted only when no authorization error is configured and the status is Authorized.
    const bool granted = !authorizationError && status == AuthorizationStatus::Authorized;
    // The error is captured now, so changing authorizationError after the call does not change an
    // answer that is still pending.
    complete([completion = std::move(completion), granted, error = authorizationError] { completion(granted, error); });
}

void FakeNotificationCenter::getNotificationSettings(std::function<void(AuthorizationStatus)> completion)
{
    ++settingsRequests;
    complete([completion = std::move(completion), answer = status] { completion(answer); });
}

void FakeNotificationCenter::add(const Platform::NotificationRequest& request, std::function<void(std::optional<QString>)> completion)
{
    // A failing add records nothing, so `added` holds only accepted requests.
    if (!addError)
        added.push_back(request);
    complete([completion = std::move(completion), error = addError] { completion(error); });
}

void FakeNotificationCenter::complete(std::function<void()> work)
{
    // In ViaScheduler mode, completions run only once the scheduler's main queue is processed, so
    // a test must let it run before checking the answers.
    if (completions_ == Completions::Immediate)
        work();
    else
        Platform::Scheduler::current().mainAsync(std::move(work));
}

} // namespace Testing
