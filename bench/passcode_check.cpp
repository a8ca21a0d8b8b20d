// The lock screen's check of a full entry, on the real scheduler with the private file keychain
// (Argon2id at the interactive limits): the time from the sixth digit to the answer on the main
// thread, and the longest the main loop waited meanwhile (mainLoopGap_ms: what the window feels).
#include "Tavrin/Lock/AuthenticationView.h"
#include "Tavrin/Lock/SecurityModel.h"

#include "Platform/Security/FileKeychain.h"
#include "Platform/testing/TestEnvironment.h"
#include "Prefs/Keys.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

namespace {

// Presses six digits on a fresh lock screen and runs the main loop until the check has answered.
void sixthDigitToAnswer(benchmark::State& state, const char* entry)
{
    Testing::TemporaryHome home;
    Platform::FileKeychain keychain(home.dataHome() + "/tavrin/keychain.plist");
    Platform::Keychain::setShared(&keychain);
    SecurityModel vault;
    if (!vault.savePasscode("123456")) {
        state.SkipWithError("the passcode could not be stored");
        return;
    }
    Prefs::set(Prefs::Keys::use_passcode(), true);
    Prefs::set(Prefs::Keys::use_face_id(), false);
    double longestGap = 0;
    for (auto _ : state) {
        Prefs::set(Prefs::Keys::incorrect_attempt_count(), qint64(0)); // never a lockout
        AuthenticationView view(&vault, {});
        for (int i = 0; i < 5; ++i)
            view.keypad()->pressDigit(entry[i] - '0');
        QElapsedTimer clock;
        clock.start();
        view.keypad()->pressDigit(entry[5] - '0');
        qint64 last = clock.elapsed();
        while (view.isChecking()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const qint64 now = clock.elapsed();
            longestGap = std::max(longestGap, double(now - last));
            last = now;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["mainLoopGap_ms"] = longestGap;
    Platform::Keychain::setShared(nullptr);
}

void rightEntry(benchmark::State& state) { sixthDigitToAnswer(state, "123456"); }
void wrongEntry(benchmark::State& state) { sixthDigitToAnswer(state, "000000"); }

} // namespace

BENCHMARK(rightEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(wrongEntry)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
