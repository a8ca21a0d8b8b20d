#pragma once

#include "Platform/Security/Keychain.h"

#include <functional>
#include <mutex>
#include <optional>

namespace Platform {

// Two keychain back ends, a preferred one (the Secret Service) and a fallback (the file store),
// with the choice between them made once and remembered in a small file, so that an item is
// always looked for where it was stored:
// - The first store goes to the preferred back end when it can take items now, else to the
//   fallback; that back end is remembered from then on.
// - Without a remembered choice, a lookup searches both and remembers where it found the item.
// - An item missing from the chosen back end but present in the other is moved over once.
// - An error of the chosen back end (a locked or unreachable keyring) is answered as that error,
//   never as "no item".
// - Removing removes the item from both, so a moved-away copy never comes back.
class RememberedKeychain final : public Keychain {
public:
    struct Backend {
        QString name; // written to the choice file
        Keychain* keychain = nullptr;
        std::function<bool()> present; // can be asked at all (a service runs)
        std::function<bool()> usable;  // can take a new item now (reachable and unlocked)
    };

    // Without a path the choice file follows defaultChoicePath(), resolved at each operation.
    RememberedKeychain(Backend preferred, Backend fallback, std::optional<QString> choicePath = std::nullopt);

    static QString defaultChoicePath(); // <data>/tavrin/keychain-backend
    // The remembered back end's name; empty when none is remembered.
    QString chosenName() const;

    int add(const QString& service, const QString& account, const QByteArray& data) override;
    int copyMatching(const QString& service, const QString& account, QByteArray* data) override;
    int remove(const QString& service, const QString& account) override;
    int replace(const QString& service, const QString& account, const QByteArray& data) override;
    // Unlocks in the remembered back end, or in every present one when none is remembered.
    int unlock(const QString& service, const QString& account) override;

private:
    QString choicePath() const;
    Backend* chosen(); // the remembered back end, or none
    Backend& chooseForWriting();
    void remember(Backend& backend);
    Backend& other(const Backend& backend) { return &backend == &preferred_ ? fallback_ : preferred_; }
    int lookupWithoutChoice(const QString& service, const QString& account, QByteArray* data);

    Backend preferred_;
    Backend fallback_;
    std::optional<QString> choicePath_;
    mutable std::recursive_mutex mutex_;
};

} // namespace Platform
