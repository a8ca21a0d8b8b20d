#pragma once

#include "Tavrin/Kit/Haptics.h"

#include "Platform/Desktop/DesktopServices.h"
#include "Platform/Security/Keychain.h"
#include "Platform/Security/LocalAuthentication.h"
#include "Platform/testing/TestEnvironment.h"

#include <QUrl>

#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

// An in-memory keychain whose operations can be made to fail.
class FakeKeychain final : public Platform::Keychain {
public:
    int addStatus = Platform::errSecSuccess; // a failure status makes add fail
    int copyStatus = Platform::errSecSuccess;
    int removeStatus = Platform::errSecSuccess;
    int failingAdds = 0; // this many adds fail (errSecIO) before adds work again
    // A locked keyring: reads answer errSecInteractionNotAllowed until unlock() is answered.
    bool locked = false;
    bool promptUnlocks = false; // what the user answers to the unlock prompt
    int prompts = 0;
    std::function<void()> onRemove; // runs as a removal starts

    int add(const QString& service, const QString& account, const QByteArray& data) override
    {
        if (addStatus != Platform::errSecSuccess)
            return addStatus;
        if (failingAdds > 0) {
            --failingAdds;
            return Platform::errSecIO;
        }
        return items.emplace(std::pair(service, account), data).second ? int(Platform::errSecSuccess)
                                                                      : int(Platform::errSecDuplicateItem);
    }
    int copyMatching(const QString& service, const QString& account, QByteArray* data) override
    {
        if (copyStatus != Platform::errSecSuccess)
            return copyStatus;
        if (locked)
            return Platform::errSecInteractionNotAllowed;
        const auto found = items.find({service, account});
        if (found == items.end())
            return Platform::errSecItemNotFound;
        if (data)
            *data = found->second;
        return Platform::errSecSuccess;
    }
    int remove(const QString& service, const QString& account) override
    {
        if (onRemove)
            onRemove();
        if (removeStatus != Platform::errSecSuccess)
            return removeStatus;
        return items.erase({service, account}) ? int(Platform::errSecSuccess) : int(Platform::errSecItemNotFound);
    }

    int unlock(const QString&, const QString&) override
    {
        if (!locked)
            return Platform::errSecSuccess;
        ++prompts;
        locked = !promptUnlocks;
        return locked ? int(Platform::errSecInteractionNotAllowed) : int(Platform::errSecSuccess);
    }

    std::map<std::pair<QString, QString>, QByteArray> items;
};

// Scripted biometrics: what the device reports and how a check ends. Replies come on threads of
// their own, as the platform's do; a held check replies only when the test releases it.
class FakeBiometrics {
public:
    bool canEvaluate = true;
    std::optional<Platform::LAError> unavailableError;
    Platform::LABiometryType type = Platform::LABiometryType::TouchID;
    bool holdReplies = false;
    bool replySuccess = true;
    std::optional<Platform::LAError> replyError;

    int evaluations = 0;
    int cancels = 0;
    int availabilityQueries = 0;
    std::vector<std::thread::id> replyThreads;

    ~FakeBiometrics() { joinAll(); }

    Platform::LAContextFactory factory()
    {
        return [this] { return std::make_shared<Context>(*this); };
    }
    // Replies to every held check with the scripted result.
    void releaseHeld()
    {
        auto held = std::move(held_);
        held_.clear();
        for (auto& reply : held)
            spawnReply(std::move(reply), replySuccess, replyError);
    }
    void joinAll()
    {
        for (auto& thread : threads_)
            thread.join();
        threads_.clear();
    }

private:
    class Context final : public Platform::LAContext {
    public:
        explicit Context(FakeBiometrics& owner) : owner_(owner) {}
        bool canEvaluatePolicy(Platform::LAPolicy, std::optional<Platform::LAError>* error) override
        {
            ++owner_.availabilityQueries;
            if (error)
                *error = owner_.canEvaluate ? std::nullopt : owner_.unavailableError;
            return owner_.canEvaluate;
        }
        Platform::LABiometryType biometryType() const override { return owner_.type; }
        void evaluatePolicy(Platform::LAPolicy, const QString&, Reply reply) override
        {
            ++owner_.evaluations;
            if (owner_.holdReplies)
                owner_.held_.push_back(std::move(reply));
            else
                owner_.spawnReply(std::move(reply), owner_.replySuccess, owner_.replyError);
        }
        void cancel() override
        {
            ++owner_.cancels;
            auto held = std::move(owner_.held_);
            owner_.held_.clear();
            for (auto& reply : held)
                owner_.spawnReply(std::move(reply), false,
                                  Platform::LAError{Platform::LAErrorDomain, Platform::LAErrorUserCancel, "cancelled"});
        }

    private:
        FakeBiometrics& owner_;
    };

    void spawnReply(Platform::LAContext::Reply reply, bool success, std::optional<Platform::LAError> error)
    {
        threads_.emplace_back([this, reply = std::move(reply), success, error] {
            {
                std::lock_guard lock(mutex_);
                replyThreads.push_back(std::this_thread::get_id());
            }
            reply(success, error);
        });
    }

    std::mutex mutex_;
    std::vector<Platform::LAContext::Reply> held_;
    std::vector<std::thread> threads_;
};

// Virtual time, temporary home, a fake keychain and fake biometrics; opened addresses are recorded.
class SecurityTest : public Testing::AppTest {
protected:
    FakeKeychain keychain;
    FakeBiometrics biometrics;
    std::vector<QUrl> openedUrls;

    void SetUp() override
    {
        Platform::Keychain::setShared(&keychain);
        Platform::setLAContextFactory(biometrics.factory());
        Platform::DesktopServices::setUrlOpener([this](const QUrl& url) {
            openedUrls.push_back(url);
            return true;
        });
        Haptics::resetCounts();
    }
    void TearDown() override
    {
        biometrics.joinAll();
        Platform::DesktopServices::setUrlOpener({});
        Platform::setLAContextFactory({});
        Platform::Keychain::setShared(nullptr);
    }
    // Asks the device (background worker), starts the check, and runs the main-queue work that
    // its reply thread posted.
    void deliverReply()
    {
        scheduler.runPending();
        biometrics.joinAll();
        scheduler.runPending();
    }
};
