// Throughput and memory of one large file over the watch link: client and server in this
// process, the file streamed from disk, staged, synced and handed to a delegate that keeps it
// only until the link removes it.
#include "Platform/WatchLink/WatchLinkClient.h"
#include "Platform/WatchLink/WatchSession.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <string>

namespace {

// 200 MiB, that is 209,715,200 bytes, written as 200 blocks of 1 MiB; the MB/s counter divides by
// 1e6, so one iteration counts as about 209.7 MB.
constexpr qint64 transferBytes = 200LL * 1024 * 1024;

// Refuses nothing: didReceiveFile returns no refusal, and the other callbacks ignore their calls.
struct AcceptingDelegate : Platform::WatchSessionDelegate {
    void activationDidComplete(Platform::WatchActivationState, const std::optional<QString>&) override {}
    void sessionDidBecomeInactive() override {}
    void sessionDidDeactivate() override {}
    std::optional<Platform::FileRefusal> didReceiveFile(const QString&, const QVariantMap&) override { return std::nullopt; }
};

// A /proc/self/status field in kB.
double statusKilobytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // rfind at position 0 is a prefix test for "field:"; stod skips the spaces after the colon
        // and stops before " kB". An absent field or an unreadable file gives 0.
        if (line.rfind(field + ":", 0) == 0)
            return std::stod(line.substr(field.size() + 1));
    }
    return 0;
}

void resetPeakResidentSize()
{
    // On Linux, writing 5 here resets VmHWM to the current resident size, so the VmHWM read after
    // the loop covers only what follows.
    std::ofstream("/proc/self/clear_refs") << "5";
}

bool writeSource(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1024 * 1024, Qt::Uninitialized);
    // Fills the block with a pattern that varies with the index, so the file is not one repeated
    // byte.
    for (qsizetype i = 0; i < block.size(); ++i)
        block[i] = char((i * 31) ^ (i >> 9));
    for (qint64 written = 0; written < transferBytes; written += block.size())
        file.write(block);
    return file.flush();
}

void BM_WatchFileTransfer(benchmark::State& state)
{
    QTemporaryDir home;
    // Set before the session is made, so paths under the data home resolved after this point fall
    // inside the temporary directory.
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    const QString source = home.path() + "/recording.wav";
    if (!writeSource(source)) {
        state.SkipWithError("cannot write the source file");
        return;
    }
    AcceptingDelegate delegate;
    Platform::WatchSession session(home.path() + "/runtime/watch.sock");
    session.setDelegate(&delegate);
    session.activate();
    const Platform::WatchLinkClient client(session.socketPath());

    resetPeakResidentSize();
    const double residentBefore = statusKilobytes("VmRSS");
    double residentAfter = residentBefore;
    for (auto _ : state) {
        const auto result = client.sendFile(source, {{"filename", "recording.wav"}});
        if (!result.succeeded()) {
            state.SkipWithError(qPrintable(result.error.value_or(QString::number(result.status))));
            break;
        }
        // Sampled between transfers and kept at its largest; the VmHWM counter below also catches
        // peaks inside a transfer.
        residentAfter = std::max(residentAfter, statusKilobytes("VmRSS"));
    }
    state.SetBytesProcessed(state.iterations() * transferBytes);
    state.counters["MB/s"] = benchmark::Counter(double(state.iterations()) * double(transferBytes) / 1e6, benchmark::Counter::kIsRate);
    state.counters["RSS_growth_MB"] = (residentAfter - residentBefore) / 1024.0;
    state.counters["RSS_peak_growth_MB"] = (statusKilobytes("VmHWM") - residentBefore) / 1024.0; // peak during transfers
    // Detaches the delegate before the locals are destroyed.
    session.clearDelegate(&delegate);
}

} // namespace

// Five fixed iterations; real time is reported because each transfer also waits on the socket and
// the disk.
BENCHMARK(BM_WatchFileTransfer)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
