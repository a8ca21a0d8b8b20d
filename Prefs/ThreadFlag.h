#pragma once

#include <QString>
#include <QVariantHash>

#include <utility>

namespace Prefs {

// The entry of a thread's own dictionary that hides changes made on that thread from its
// observations.
inline constexpr char threadUpdatingValuesFlag[] = "_PrefsObservation.threadUpdatingValuesFlag";

// The calling thread's own dictionary.
QVariantHash& currentThreadDictionary();

bool isUpdatingValuesWithoutPropagation();

// Sets the flag for the current thread while it lives, then puts back what was there.
class ThreadUpdatingValuesScope {
public:
    ThreadUpdatingValuesScope();
    ~ThreadUpdatingValuesScope();
    ThreadUpdatingValuesScope(const ThreadUpdatingValuesScope&) = delete;
    ThreadUpdatingValuesScope& operator=(const ThreadUpdatingValuesScope&) = delete;

private:
    QVariant previous_;
};

// Runs `work` so that the changes it makes are not delivered to observations on this thread.
// Changes made on other threads meanwhile are delivered as usual.
template <class Work> decltype(auto) withoutPropagation(Work&& work)
{
    ThreadUpdatingValuesScope scope;
    return std::forward<Work>(work)();
}

} // namespace Prefs
