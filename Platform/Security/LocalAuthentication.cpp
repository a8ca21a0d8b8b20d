/*
 * Hands out authentication contexts: a factory installed by a test when there is one, else an
 * FprintdContext. The factory is copied under the mutex and called after the lock is released, so
 * the factory runs without holding the lock.
 */
#include "Platform/Security/LocalAuthentication.h"

#include "Platform/Security/FprintdContext.h"

#include <mutex>

namespace Platform {

namespace {

std::mutex factoryMutex;

LAContextFactory& installedFactory()
{
    static LAContextFactory factory;
    return factory;
}

} // namespace

std::shared_ptr<LAContext> makeLAContext()
{
    LAContextFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = installedFactory();
    }
    if (factory)
        return factory();
    return std::make_shared<FprintdContext>();
}

void setLAContextFactory(LAContextFactory factory)
{
    std::lock_guard lock(factoryMutex);
    installedFactory() = std::move(factory);
}

} // namespace Platform
