/*
 * Tests observation of store entries. It covers the mapping of observation options to the store's
 * option values, typed old and new records, the initial and prior options, and suppression by
 * withoutPropagation. It also covers the ways an observation ends: invalidation, destruction, a
 * destroyed store or a tied QObject. The fixture's record callback appends each change and its
 * calling thread under a mutex, because some changes are delivered on writer threads.
 */
#include "PrefsTestSupport.h"

#include "Prefs/Observe.h"
#include "Prefs/ThreadFlag.h"

#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using Prefs::BaseChange;
using Prefs::ObservationOption;
using Prefs::UserDefaultsKeyObservation;

namespace {

class ObservationTest : public Testing::PrefsTest {
protected:
    UserDefaultsKeyObservation::Callback record()
    {
        return [this](const BaseChange& change) {
            std::lock_guard lock(mutex);
            changes.push_back(change);
            threads.push_back(std::this_thread::get_id());
        };
    }
    std::size_t count()
    {
        std::lock_guard lock(mutex);
        return changes.size();
    }

    std::mutex mutex;
    std::vector<BaseChange> changes;
    std::vector<std::thread::id> threads;
};

} // namespace

TEST(ObservationOption, MapsToTheStoresOptions)
{
    using Options = Prefs::ObservationOptions;
    // These pin the values passed to the store. Initial combined with prior yields the same value
    // as initial alone, matching the later test where prior records are absent when initial is
    // requested.
    EXPECT_EQ(Prefs::storeObservingOptions(Options()), 3);
    EXPECT_EQ(Prefs::storeObservingOptions(ObservationOption::initial), 7);
    EXPECT_EQ(Prefs::storeObservingOptions(ObservationOption::prior), 11);
    EXPECT_EQ(Prefs::storeObservingOptions(ObservationOption::initial | ObservationOption::prior), 7);
}

TEST_F(ObservationTest, TypedRecordsCarryOldAndNewValuesWithTheReadRules)
{
    const Prefs::Key<qint64> count("count", 5, store());
    std::vector<std::pair<qint64, qint64>> seen;
    auto observation = Prefs::observe<qint64>(
        count, [&](const Prefs::KeyChange<qint64>& change) { seen.emplace_back(change.oldValue, change.newValue); },
        ObservationOption::initial);
    Prefs::set(count, 8);
    store().setObject(QString("garbage"), "count");
    count.reset();
    // The initial option gives {5, 5}. The garbage text reads as the default 5, so that change is
    // {8, 5}, and the reset from garbage back to the default is again {5, 5}.
    EXPECT_EQ(seen, (std::vector<std::pair<qint64, qint64>>{{5, 5}, {5, 8}, {8, 5}, {5, 5}}));
}

TEST_F(ObservationTest, InitialWithPriorGivesTheInitialRecordAndNoPriorOnes)
{
    store().setInteger(1, "k");
    UserDefaultsKeyObservation both(store(), "k", record());
    both.start(ObservationOption::initial | ObservationOption::prior);
    store().setInteger(2, "k");
    // One initial record plus one for the write, neither marked prior.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].newValue, QVariant::fromValue<qint64>(1));
    EXPECT_FALSE(changes[0].isPrior);
    EXPECT_FALSE(changes[1].isPrior);
    EXPECT_EQ(changes[1].newValue, QVariant::fromValue<qint64>(2));

    changes.clear();
    UserDefaultsKeyObservation priorOnly(store(), "k", record());
    priorOnly.start(ObservationOption::prior);
    store().setInteger(3, "k");
    ASSERT_EQ(changes.size(), 3u) << "one record for the first observation, two for the second";
    EXPECT_EQ(std::count_if(changes.begin(), changes.end(), [](const BaseChange& c) { return c.isPrior; }), 1);
}

TEST_F(ObservationTest, WithoutPropagationHidesChangesOnTheWritingThreadOnly)
{
    UserDefaultsKeyObservation observation(store(), "k", record());
    observation.start({});
    std::thread::id writer;
    // withoutPropagation returns the closure's result and hides only changes made on the calling
    // thread.
    const int result = Prefs::withoutPropagation([&] {
        store().setInteger(1, "k");
        Prefs::withoutPropagation([&] { store().setInteger(2, "k"); });
        store().setInteger(3, "k"); // still hidden after the inner scope ends
        std::thread other([&] {
            writer = std::this_thread::get_id();
            // This write happens on another thread, so it is delivered, and the recorded thread is
            // the writer's.
            store().setInteger(4, "k");
        });
        other.join();
        return 42;
    });
    EXPECT_EQ(result, 42);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].newValue, QVariant::fromValue<qint64>(4));
    EXPECT_EQ(threads[0], writer);

    store().setInteger(5, "k");
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(threads[1], std::this_thread::get_id());
    // Once the outer scope ends, the thread flag is cleared and changes propagate again.
    EXPECT_FALSE(Prefs::currentThreadDictionary().value(Prefs::threadUpdatingValuesFlag).toBool());
}

TEST_F(ObservationTest, AnObservationWhoseStoreIsGoneInvalidatesItselfAtItsNextCallback)
{
    UserDefaultsKeyObservation observation(store(), "k", record());
    observation.start({});
    Platform::KeyValueChange change;
    change.object = &store();
    // Destroys the store while the observation still refers to it, and the observation still
    // reports that it is observing.
    store_.reset();
    EXPECT_TRUE(observation.isObserving());

    // The next callback finds its store gone and invalidates itself without recording anything.
    observation.observeValue("k", change.object, &change);
    EXPECT_FALSE(observation.isObserving());
    EXPECT_EQ(count(), 0u);
    observation.invalidate(); // never touches the destroyed store
}

TEST_F(ObservationTest, CallsFromAnotherStoreOrWithoutAChangeAreIgnored)
{
    UserDefaultsKeyObservation observation(store(), "k", record());
    observation.start({});
    Platform::UserDefaults other(home.configHome() + "/other.plist");
    Platform::KeyValueChange change;
    change.object = &other;
    // The first call names another store and the second has no change record, so both are ignored
    // and the observation stays active.
    observation.observeValue("k", &other, &change);
    observation.observeValue("k", &store(), nullptr);
    EXPECT_EQ(count(), 0u);
    EXPECT_TRUE(observation.isObserving());
    change.object = &store();
    observation.observeValue("k", &store(), &change);
    EXPECT_EQ(count(), 1u);
}

TEST_F(ObservationTest, InvalidatingOrDestroyingStopsDelivery)
{
    UserDefaultsKeyObservation observation(store(), "k", record());
    observation.start({});
    observation.invalidate();
    EXPECT_FALSE(observation.isObserving());
    {
        UserDefaultsKeyObservation temporary(store(), "k", record());
        temporary.start({});
    }
    store().setInteger(1, "k");
    EXPECT_EQ(count(), 0u);
}

TEST_F(ObservationTest, ATiedObservationEndsWithItsObject)
{
    auto* owner = new QObject;
    auto* keeper = new QObject;
    UserDefaultsKeyObservation tied(store(), "k", record());
    UserDefaultsKeyObservation untied(store(), "k", record());
    tied.start({});
    untied.start({});
    tied.tieToLifetime(owner);
    untied.tieToLifetime(keeper);
    // Removing the tie means that deleting keeper no longer ends untied.
    untied.removeLifetimeTie();
    delete owner;
    delete keeper;
    EXPECT_FALSE(tied.isObserving());
    EXPECT_TRUE(untied.isObserving());
    store().setInteger(1, "k");
    // Only the untied observation records the write.
    EXPECT_EQ(count(), 1u);
}

TEST_F(ObservationTest, ObservationsComeAndGoWhileAnotherThreadWrites)
{
    // There are no expectations: this passes when starting and ending 300 observations during
    // concurrent writes neither crashes nor hangs.
    std::atomic<bool> stop = false;
    std::thread writer([&] {
        for (qint64 i = 0; !stop; ++i)
            store().setInteger(i, "k");
    });
    for (int i = 0; i < 300; ++i) {
        std::atomic<int> calls = 0;
        // The counter is atomic because the callback may run on the writer thread.
        UserDefaultsKeyObservation observation(store(), "k", [&calls](const BaseChange&) { ++calls; });
        observation.start(ObservationOption::prior);
    }
    stop = true;
    writer.join();
}

TEST_F(ObservationTest, ACompositeObservationReportsWhichEntryChanged)
{
    Platform::UserDefaults other(home.configHome() + "/other.plist");
    const Prefs::Key<bool> a("a", false, store());
    const Prefs::Key<qint64> b("b", 0, other);
    std::vector<Prefs::SuiteKeyPair> seen;
    auto observation = Prefs::observe({a, b, a}, [&](const Prefs::SuiteKeyPair& pair) { seen.push_back(pair); });
    // The repeated key a is counted once.
    EXPECT_EQ(observation.pairs().size(), 2u);
    ASSERT_EQ(seen.size(), 2u) << "one initial record per distinct entry";

    Prefs::set(b, 3);
    Prefs::set(a, true);
    // A write under the same name in the other store is not reported.
    other.setInteger(1, "a"); // same name, other store
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2], (Prefs::SuiteKeyPair{&other, "b"}));
    EXPECT_EQ(seen[3], (Prefs::SuiteKeyPair{&store(), "a"}));

    auto* owner = new QObject;
    observation.tieToLifetime(owner);
    delete owner;
    // Deleting the tied owner ends the composite observation, so the later write adds nothing.
    EXPECT_FALSE(observation.isObserving());
    Prefs::set(a, false);
    EXPECT_EQ(seen.size(), 4u);
}
