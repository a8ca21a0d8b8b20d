/*
 * Tests RememberedKeychain, which sits over a keyring backend and a file backend and records the
 * name of the backend it chose in a choice file. SwitchableKeychain wraps a real FileKeychain. It
 * answers with errSecNotAvailable or errSecInteractionNotAllowed while its running or locked flags
 * say so, and it can fail adds and count unlock prompts. run() builds a new RememberedKeychain
 * over the same two fakes, so only the stores and the choice file carry state between runs. The
 * tests cover the first choice, lookups before any choice, moving items between stores, errors
 * from the chosen keyring, removal, failed replaces, unknown choices and unlock prompts.
 */
#include "Platform/Security/FileKeychain.h"
#include "Platform/Security/RememberedKeychain.h"
#include "Platform/testing/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Platform;

namespace {

const QString service = QStringLiteral("com.kestrune.Tavrin");
const QString account = QStringLiteral("passcode");

// A real file store standing in for a keyring that can be stopped or locked.
class SwitchableKeychain final : public Keychain {
public:
    explicit SwitchableKeychain(const QString& path) : store(path) {}
    FileKeychain store;
    bool running = true;
    bool locked = false;
    // How many of the next adds fail with errSecIO before adds reach the store again.
    int failingAdds = 0;

    // A stop wins over a lock: a stopped keyring answers errSecNotAvailable whatever locked holds,
    // and zero lets the call through.
    int status() const { return !running ? int(errSecNotAvailable) : locked ? int(errSecInteractionNotAllowed) : 0; }
    int add(const QString& s, const QString& a, const QByteArray& data) override
    {
        if (status())
            return status();
        if (failingAdds > 0) {
            --failingAdds;
            return errSecIO;
        }
        return store.add(s, a, data);
    }
    int copyMatching(const QString& s, const QString& a, QByteArray* data) override
    {
        return status() ? status() : store.copyMatching(s, a, data);
    }
    int remove(const QString& s, const QString& a) override { return status() ? status() : store.remove(s, a); }
    // The user's answer to the unlock prompt.
    bool promptUnlocks = false;
    // Counts unlock calls that met a running, locked keyring, which is when a prompt would be
    // shown.
    int prompts = 0;
    int unlock(const QString&, const QString&) override
    {
        if (!running)
            return errSecNotAvailable;
        if (!locked)
            return errSecSuccess;
        ++prompts;
        // A dismissed prompt leaves the keyring locked; an accepted one unlocks it for later calls
        // as well.
        locked = !promptUnlocks;
        return locked ? int(errSecInteractionNotAllowed) : int(errSecSuccess);
    }
};

class RememberedKeychainTest : public ::testing::Test {
protected:
    Testing::TemporaryHome home;
    // Declared after home, so the temporary root exists when these are built.
    SwitchableKeychain keyring{home.root() + "/keyring.plist"};
    SwitchableKeychain file{home.root() + "/file.plist"};

    // A new keychain object, as each run of the app makes.
    std::unique_ptr<RememberedKeychain> run()
    {
        // The first keyring predicate follows keyring.running, and the second also needs the
        // keyring unlocked; the file backend answers true to both. The lambdas read the flags when
        // called, so changes made after run() are seen.
        return std::make_unique<RememberedKeychain>(
            RememberedKeychain::Backend{"secret-service", &keyring, [this] { return keyring.running; },
                                        [this] { return keyring.running && !keyring.locked; }},
            RememberedKeychain::Backend{"file", &file, [] { return true; }, [] { return true; }});
    }
    static QByteArray read(Keychain& keychain, int expected = errSecSuccess)
    {
        QByteArray data;
        EXPECT_EQ(keychain.copyMatching(service, account, &data), expected);
        return data;
    }
    // Looks in the underlying file directly, bypassing the running and locked flags.
    bool holds(SwitchableKeychain& store) { return store.store.copyMatching(service, account, nullptr) == errSecSuccess; }
};

} // namespace

TEST_F(RememberedKeychainTest, TheFirstStoreChoosesOnceAndLaterRunsKeepTheChoice)
{
    struct Case {
        const char* name;
        bool keyringRunning;
        bool keyringLocked;
        const char* chosen;
    };
    // An available keyring is chosen; a locked or stopped one sends the first store to the file.
    const Case cases[] = {
        {"keyring up and unlocked", true, false, "secret-service"},
        {"keyring locked", true, true, "file"},
        {"no keyring", false, false, "file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no choice file and both stores empty.
        QFile::remove(RememberedKeychain::defaultChoicePath());
        keyring.store.remove(service, account);
        file.store.remove(service, account);
        keyring.running = c.keyringRunning;
        keyring.locked = c.keyringLocked;
        ASSERT_EQ(run()->replace(service, account, "first"), errSecSuccess);
        EXPECT_EQ(run()->chosenName(), c.chosen);

        // The next run finds the keyring in the opposite state: the item is still found.
        keyring.running = !c.keyringRunning || c.keyringLocked;
        keyring.locked = false;
        auto next = run();
        if (QString(c.chosen) == "secret-service") {
            keyring.running = true; // a stopped chosen keyring is an error, covered below
        }
        EXPECT_EQ(read(*next), "first");
        EXPECT_EQ(next->chosenName(), c.chosen) << "the choice never changes by itself";
        ASSERT_EQ(next->replace(service, account, "second"), errSecSuccess);
        EXPECT_EQ(read(*run()), "second");
    }
}

TEST_F(RememberedKeychainTest, AnItemStoredBeforeAnyChoiceIsFoundInEitherStore)
{
    for (SwitchableKeychain* where : {&keyring, &file}) {
        QFile::remove(RememberedKeychain::defaultChoicePath());
        keyring.store.remove(service, account);
        file.store.remove(service, account);
        // Written directly into the store, so no choice file exists when run() looks.
        ASSERT_EQ(where->store.add(service, account, "old"), errSecSuccess);
        auto keychain = run();
        EXPECT_EQ(read(*keychain), "old");
        // Finding the item settles the choice on the store that held it.
        EXPECT_EQ(keychain->chosenName(), where == &keyring ? "secret-service" : "file");
    }
}

TEST_F(RememberedKeychainTest, AnItemInTheOtherStoreIsMovedOverOnce)
{
    keyring.locked = true;
    // The locked keyring sends this first store to the file, and that choice is remembered.
    ASSERT_EQ(run()->add(service, "other", "x"), errSecSuccess); // remembers the file store
    keyring.locked = false;
    // Put straight into the keyring's file, as if left there by an earlier choice.
    ASSERT_EQ(keyring.store.add(service, account, "in the keyring"), errSecSuccess);

    Testing::StderrCapture console;
    EXPECT_EQ(read(*run()), "in the keyring");
    // Reading moves the item into the remembered file store, deletes it from the keyring and logs
    // a console line saying so.
    EXPECT_TRUE(holds(file));
    EXPECT_FALSE(holds(keyring)) << "moved, not copied";
    EXPECT_TRUE(console.text().contains("Keychain: moved the item of com.kestrune.Tavrin from the secret-service store "
                                        "to the file store"))
        << qPrintable(console.text());
    keyring.running = false;
    // With the keyring stopped, the item now comes from the file store.
    EXPECT_EQ(read(*run()), "in the keyring") << "found in its new place without the keyring";
}

TEST_F(RememberedKeychainTest, ALockedOrStoppedChosenKeyringIsAnErrorNeverNoItem)
{
    ASSERT_EQ(run()->replace(service, account, "secret"), errSecSuccess);
    ASSERT_EQ(run()->chosenName(), "secret-service");
    // With the keyring chosen, a lock and a stop each give their own code rather than
    // item-not-found.
    keyring.locked = true;
    read(*run(), errSecInteractionNotAllowed);
    keyring.locked = false;
    keyring.running = false;
    read(*run(), errSecNotAvailable);

    // Without a remembered choice a keyring that cannot answer may hold the item too.
    QFile::remove(RememberedKeychain::defaultChoicePath());
    keyring.running = true;
    keyring.locked = true;
    read(*run(), errSecInteractionNotAllowed);
}

TEST_F(RememberedKeychainTest, RemovingClearsBothStoresSoNothingComesBack)
{
    // A locked keyring sends the first store to the file, and then a stale copy is put straight
    // into the keyring.
    keyring.locked = true;
    ASSERT_EQ(run()->replace(service, account, "file copy"), errSecSuccess);
    keyring.locked = false;
    ASSERT_EQ(keyring.store.add(service, account, "stale keyring copy"), errSecSuccess);
    // remove clears both stores and succeeds; a later remove, with nothing in either store,
    // reports item-not-found.
    EXPECT_EQ(run()->remove(service, account), errSecSuccess);
    EXPECT_FALSE(holds(file));
    EXPECT_FALSE(holds(keyring));
    read(*run(), errSecItemNotFound);
    EXPECT_EQ(run()->remove(service, account), errSecItemNotFound);
}

TEST_F(RememberedKeychainTest, AFailedReplaceKeepsThePreviousItem)
{
    ASSERT_EQ(run()->replace(service, account, "old"), errSecSuccess);
    // The first replace chose the keyring. Its next add now fails once, and the item written
    // before must still read back.
    keyring.failingAdds = 1;
    EXPECT_EQ(run()->replace(service, account, "new"), errSecIO);
    EXPECT_EQ(read(*run()), "old");

    // FileKeychain's own replace must also overwrite an existing item.
    FileKeychain store(home.root() + "/atomic.plist");
    ASSERT_EQ(store.replace(service, account, "one"), errSecSuccess);
    ASSERT_EQ(store.replace(service, account, "two"), errSecSuccess);
    QByteArray data;
    EXPECT_EQ(store.copyMatching(service, account, &data), errSecSuccess);
    EXPECT_EQ(data, "two");
}

TEST_F(RememberedKeychainTest, AnUnknownChoiceIsAConsoleLineAndBothStoresAreSearched)
{
    ASSERT_EQ(file.store.add(service, account, "kept"), errSecSuccess);
    QDir().mkpath(QFileInfo(RememberedKeychain::defaultChoicePath()).absolutePath());
    QFile choice(RememberedKeychain::defaultChoicePath());
    ASSERT_TRUE(choice.open(QIODevice::WriteOnly));
    // A name that matches neither backend.
    choice.write("floppy\n");
    choice.close();
    Testing::StderrCapture console;
    EXPECT_EQ(read(*run()), "kept");
    // The unknown name is reported in quotes, and the item is still found by searching both
    // stores. The next run reports the file store, where the item was found.
    EXPECT_TRUE(console.text().contains("names no known store (\"floppy\")")) << qPrintable(console.text());
    EXPECT_EQ(run()->chosenName(), "file");
}

TEST_F(RememberedKeychainTest, UnlockPromptsWhereTheItemIsLookedFor)
{
    auto keychain = run();
    ASSERT_EQ(keychain->add(service, account, "verifier"), errSecSuccess); // remembered: the keyring
    keyring.locked = true;
    // A locked chosen keyring answers reads with errSecInteractionNotAllowed until an unlock
    // succeeds.
    read(*keychain, errSecInteractionNotAllowed);
    EXPECT_EQ(keychain->unlock(service, account), errSecInteractionNotAllowed) << "the prompt was dismissed";
    EXPECT_EQ(keyring.prompts, 1);
    keyring.promptUnlocks = true;
    EXPECT_EQ(keychain->unlock(service, account), errSecSuccess);
    EXPECT_EQ(read(*keychain), "verifier");
    EXPECT_EQ(keychain->unlock(service, account), errSecSuccess) << "nothing locked: no prompt";
    // Two prompts, the dismissed one and the accepted one; the last unlock found nothing locked.
    EXPECT_EQ(keyring.prompts, 2);
}
