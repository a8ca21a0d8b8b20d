/*
 * Tests Prefs::Observable, a QObject over a key that emits objectWillChange before and
 * objectDidChange after each change. A change on another thread is handed to the test scheduler
 * and emitted on the main thread only when runPending runs it. Destroying the observable makes
 * posted work do nothing and stops new posting.
 */
#include "PrefsTestSupport.h"

#include "Prefs/Observable.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

class ObservableTest : public Testing::PrefsTest {
protected:
    const Prefs::Key<bool> key{"flag", false, store()};
};

} // namespace

TEST_F(ObservableTest, SignalsOncePerChangeOnTheMainThread)
{
    Prefs::Observable<bool> observable(key);
    std::vector<QString> events;
    QObject::connect(&observable, &Prefs::ObservableBase::objectWillChange,
                     [&] { events.push_back(QString("will, value %1").arg(key.read())); });
    QObject::connect(&observable, &Prefs::ObservableBase::objectDidChange,
                     [&] { events.push_back(QString("did, value %1").arg(key.read())); });

    observable.setValue(true);
    Prefs::set(key, false);
    // The will signal sees the old value and the did signal the new one, one pair per write,
    // whether the write went through the observable or the key.
    EXPECT_EQ(events, (std::vector<QString>{"will, value 0", "did, value 1", "will, value 1", "did, value 0"}));
}

TEST_F(ObservableTest, ChangesOnOtherThreadsAreSignalledOnTheMainThread)
{
    Prefs::Observable<bool> observable(key);
    std::vector<bool> onMainThread;
    const auto record = [&] { onMainThread.push_back(QThread::currentThread() == qApp->thread()); };
    QObject::connect(&observable, &Prefs::ObservableBase::objectWillChange, record);
    QObject::connect(&observable, &Prefs::ObservableBase::objectDidChange, record);

    std::thread([&] { Prefs::set(key, true); }).join();
    // Nothing is emitted on the writing thread; both signals wait for the scheduler.
    EXPECT_TRUE(onMainThread.empty());
    scheduler.runPending();
    EXPECT_EQ(onMainThread, (std::vector<bool>{true, true}));
}

TEST_F(ObservableTest, StopsWhenDestroyed)
{
    auto observable = std::make_unique<Prefs::Observable<bool>>(key);
    int signals_ = 0;
    QObject::connect(observable.get(), &Prefs::ObservableBase::objectDidChange, [&] { ++signals_; });
    std::thread([&] { Prefs::set(key, true); }).join();
    observable.reset();
    scheduler.runPending(); // work posted before the destruction finds nothing to signal
    EXPECT_EQ(signals_, 0);

    std::thread([&] { Prefs::set(key, false); }).join();
    // After destruction, a write posts no work at all.
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}
