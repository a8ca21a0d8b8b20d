#include "Platform/Security/Keychain.h"

#include "Platform/Security/FileKeychain.h"
#include "Platform/Security/SecretServiceKeychain.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>
#include <memory>

namespace Platform {

namespace {

std::atomic<Keychain*> installed{nullptr};

std::unique_ptr<Keychain> chooseKeychain()
{
    QString reason;
    if (SecretServiceKeychain::isReachable(&reason))
        return std::make_unique<SecretServiceKeychain>();
    auto file = std::make_unique<FileKeychain>();
    std::fprintf(stderr, "%s\n",
                 qPrintable(QStringLiteral("Keychain: the Secret Service is not reachable (%1); using %2")
                                .arg(reason, FileKeychain::defaultPath())));
    return file;
}

} // namespace

Keychain& Keychain::shared()
{
    if (auto* keychain = installed.load())
        return *keychain;
    static const std::unique_ptr<Keychain> chosen = chooseKeychain();
    return *chosen;
}

void Keychain::setShared(Keychain* keychain) { installed.store(keychain); }

} // namespace Platform
