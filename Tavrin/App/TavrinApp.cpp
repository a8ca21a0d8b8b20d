/*
 * Makes the process's delegate with the watch session and stores the first launch time, in seconds
 * since 1970, only when that key has no value yet.
 */
#include "Tavrin/App/TavrinApp.h"

#include "Platform/Time/Scheduler.h"
#include "Platform/Preferences/UserDefaults.h"

TavrinApp::TavrinApp(Platform::WatchSession* session, QObject* parent)
    : QObject(parent), session_(session), delegate_(session)
{
    auto& defaults = Platform::UserDefaults::standard();
    if (!defaults.objectForKey(firstLaunchDateKey).isValid())
        defaults.setDouble(Platform::secondsSince1970(Platform::Scheduler::current().now()), firstLaunchDateKey);
}
