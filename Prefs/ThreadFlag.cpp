/*
 * Keeps a per-thread variant dictionary and, inside it, the flag marking the current thread as
 * updating values without propagation. A scope object sets that flag and restores it.
 */
#include "ThreadFlag.h"

namespace Prefs {

namespace {
const QString& flagKey()
{
    static const QString key = QString::fromLatin1(threadUpdatingValuesFlag);
    return key;
}
} // namespace

QVariantHash& currentThreadDictionary()
{
    // thread_local gives each thread its own dictionary, so setting the flag on one thread leaves
    // the others untouched.
    thread_local QVariantHash dictionary;
    return dictionary;
}

bool isUpdatingValuesWithoutPropagation()
{
    return currentThreadDictionary().value(flagKey()).toBool();
}

// Saving the previous value lets scopes nest: when an inner scope ends, it restores true rather
// than false.
ThreadUpdatingValuesScope::ThreadUpdatingValuesScope()
    : previous_(currentThreadDictionary().value(flagKey(), false))
{
    currentThreadDictionary().insert(flagKey(), true);
}

ThreadUpdatingValuesScope::~ThreadUpdatingValuesScope()
{
    currentThreadDictionary().insert(flagKey(), previous_);
}

} // namespace Prefs
