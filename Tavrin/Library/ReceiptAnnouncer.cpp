#include "Tavrin/Library/ReceiptAnnouncer.h"

#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Time/Scheduler.h"

#include <QCoreApplication>
#include <QList>

#include <algorithm>

namespace {

Platform::Scheduler& scheduler() { return Platform::Scheduler::current(); }

qint64 milliseconds(double seconds) { return static_cast<qint64>(seconds * 1000); }

} // namespace

struct ReceiptAnnouncer::Run {
    QString identifier;       // of the run's notification; empty before the first arrival
    int count = 0;            // arrivals in the run
    QString latest;           // the last arrival's file name
    qint64 lastArrivalMs = 0;
    qint64 firstWaitingMs = 0; // the first arrival not yet shown
    QList<Completion> waiting; // completions of arrivals not yet shown
    quint64 flushGeneration = 0;
};

ReceiptAnnouncer::ReceiptAnnouncer(QString category, Identifier identifier)
    : category_(std::move(category)), identifier_(std::move(identifier)), run_(std::make_shared<Run>())
{
}

ReceiptAnnouncer::~ReceiptAnnouncer() { flush(); }

// Texts are made when posted, in the language of the translators installed by then.
QString ReceiptAnnouncer::singleTitle()
{
    return QCoreApplication::translate("ReceiptAnnouncer", "[Tavrin] 파일 수신 완료");
}

QString ReceiptAnnouncer::singleBody(const QString& fileName)
{
    return QCoreApplication::translate("ReceiptAnnouncer", "워치로부터 %1번 녹음파일을 정상적으로 수신하였습니다.")
        .arg(RecordingNaming::receiptNumber(fileName));
}

QString ReceiptAnnouncer::runTitle(int count)
{
    return QCoreApplication::translate("ReceiptAnnouncer", "녹음 %n개를 받았습니다", nullptr, count);
}

void ReceiptAnnouncer::announce(const QString& fileName, Completion done)
{
    const qint64 now = scheduler().now().toMSecsSinceEpoch();
    Run& run = *run_;
    const bool joins = run.count > 0 && now - run.lastArrivalMs <= milliseconds(joinWindow) && now >= run.lastArrivalMs;
    if (joins) {
        ++run.count;
        run.latest = fileName;
        run.lastArrivalMs = now;
        if (run.waiting.isEmpty())
            run.firstWaitingMs = now;
        run.waiting.append(std::move(done));
        scheduleFlush(now);
        return;
    }
    flush(); // a run that ended with arrivals still waiting shows them first
    run.identifier = identifier_(fileName);
    run.count = 1;
    run.latest = fileName;
    run.lastArrivalMs = now;
    Platform::NotificationRequest request;
    request.identifier = run.identifier;
    request.content.title = singleTitle();
    request.content.body = singleBody(fileName);
    request.content.defaultSound = true;
    request.content.categoryIdentifier = category_;
    Platform::UserNotificationCenter::current().add(request, std::move(done));
}

void ReceiptAnnouncer::scheduleFlush(qint64 nowMs)
{
    Run& run = *run_;
    const qint64 due = std::min(nowMs + milliseconds(quietTime), run.firstWaitingMs + milliseconds(longestWait));
    const quint64 generation = ++run.flushGeneration;
    std::weak_ptr<Run> weak = run_;
    scheduler().mainAsyncAfter(static_cast<double>(std::max<qint64>(0, due - nowMs)) / 1000, [this, weak, generation] {
        const auto alive = weak.lock();
        if (alive && alive->flushGeneration == generation)
            flush();
    });
}

// Updates the run's notification in place with every arrival so far.
void ReceiptAnnouncer::flush()
{
    Run& run = *run_;
    ++run.flushGeneration; // a flush still scheduled has nothing left to do
    if (run.waiting.isEmpty())
        return;
    const QList<Completion> waiting = std::exchange(run.waiting, {});
    Platform::NotificationRequest request;
    request.identifier = run.identifier;
    request.content.title = runTitle(run.count);
    request.content.body = singleBody(run.latest);
    request.content.categoryIdentifier = category_;
    // An update of what is on screen: quiet, the first post made the sound.
    Platform::UserNotificationCenter::current().add(request, [waiting](std::optional<QString> error) {
        for (const Completion& done : waiting)
            if (done)
                done(error);
    });
}
