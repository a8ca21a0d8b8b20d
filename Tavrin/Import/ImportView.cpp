/*
 * Runs the window's import queue. Paths are made absolute and queued under a mutex, and a single
 * background loop takes them one at a time through a FileImporter, posting progress and each
 * result back to the main thread. The view keeps the batch counts that busy(), progress() and
 * statusText() read. The Worker state is shared with the loop through a shared_ptr and reaches the
 * view only through a QPointer, so a destroyed view just stops getting updates.
 */
#include "Tavrin/Import/ImportView.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Time/Scheduler.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <cmath>

using Platform::consoleLine;

// State shared with the background worker; it outlives the view while a file is in work.
struct ImportView::Worker {
    explicit Worker(const std::optional<QString>& container)
    {
        if (container)
            importer.emplace(*container);
    }
    // Only one loop runs at a time, guarded by running, so the importer is never used by two
    // threads at once and its digests carry over between files.
    std::optional<FileImporter> importer; // used by the running worker only; keeps its digests

    std::mutex mutex;
    std::deque<QString> queue;
    // Set by startWorker and cleared by the loop under the same lock when it finds the queue
    // empty, so a path queued meanwhile is either taken by the running loop or starts a new one.
    bool running = false;
    QPointer<ImportView> view;
};

ImportView::ImportView(std::optional<QString> container, QObject* parent)
    : QObject(parent), worker_(std::make_shared<Worker>(std::move(container)))
{
    worker_->view = this;
}

ImportView::~ImportView()
{
    // Emptying the queue makes the loop stop after the file it is on; that file's result is posted
    // to a null QPointer and dropped.
    std::lock_guard lock(worker_->mutex);
    worker_->queue.clear();
}

double ImportView::progress() const
{
    if (total_ == 0)
        return 0;
    // Done files plus the current file's fraction, over the total: with 2 of 4 done and the third
    // at 0.5 this is (2 + 0.5) / 4 = 0.625; when idle, done equals total and the result is 1.
    return std::min(1.0, (done_ + (busy() ? currentFraction_ : 0)) / total_);
}

QString ImportView::statusText() const
{
    if (total_ == 0)
        return {};
    if (busy())
        return tr("가져오는 중 (%1/%2): %3").arg(done_ + 1).arg(total_).arg(currentName_);
    QStringList parts;
    parts.append(tr("%n개 가져옴", nullptr, imported_));
    if (duplicates_ > 0)
        parts.append(tr("%n개 건너뜀", nullptr, duplicates_));
    if (failed_ > 0)
        parts.append(tr("%n개 실패", nullptr, failed_));
    return parts.join(QStringLiteral(", "));
}

void ImportView::importUrls(const QList<QUrl>& urls)
{
    startBatchIfIdle();
    QStringList paths;
    for (const QUrl& url : urls) {
        if (url.isLocalFile()) {
            paths.append(url.toLocalFile());
            continue;
        }
        // A non-local URL is counted into the batch and finished at once as a failure, so it never
        // reaches the worker.
        ++total_;
        addFailure(url.toDisplayString(), QStringLiteral("only local files can be imported"));
        ++done_;
    }
    // Without a local path enqueue is not called, so the change signal for the failures is sent
    // here instead.
    if (!paths.isEmpty())
        enqueue(paths);
    else
        emit changed();
}

void ImportView::importFiles(const QStringList& paths)
{
    // An empty list returns before startBatchIfIdle, so it does not clear a finished batch's
    // status.
    if (paths.isEmpty())
        return;
    startBatchIfIdle();
    enqueue(paths);
}

void ImportView::startBatchIfIdle()
{
    // A new batch after a finished one starts a fresh status.
    if (busy())
        return;
    total_ = done_ = imported_ = duplicates_ = failed_ = 0;
    messages_.clear();
}

void ImportView::enqueue(const QStringList& paths)
{
    {
        std::lock_guard lock(worker_->mutex);
        for (const QString& path : paths)
            worker_->queue.push_back(QFileInfo(QDir::current(), path).absoluteFilePath());
    }
    // Checked before total_ grows: when idle, the status names the first new file at once instead
    // of waiting for the worker's first report.
    if (!busy()) {
        currentName_ = QFileInfo(paths.first()).fileName();
        currentFraction_ = 0;
    }
    total_ += paths.size();
    emit changed();
    startWorker();
}

void ImportView::startWorker()
{
    {
        std::lock_guard lock(worker_->mutex);
        if (worker_->running)
            return;
        worker_->running = true;
    }
    Platform::Scheduler::current().background([worker = worker_] {
        auto& importer = worker->importer;
        while (true) {
            QString path;
            {
                std::lock_guard lock(worker->mutex);
                if (worker->queue.empty()) {
                    worker->running = false;
                    return;
                }
                path = worker->queue.front();
                worker->queue.pop_front();
            }
            const QString name = QFileInfo(path).fileName();
            // Kept per file; the callback posts only when the whole percent changes, so fractions
            // from 0 to 1 cause at most 101 posts.
            int reported = -1;
            auto progress = [worker, name, &reported](double fraction) {
                const int percent = static_cast<int>(std::floor(fraction * 100));
                if (percent == reported)
                    return;
                reported = percent;
                Platform::Scheduler::current().mainAsync([view = worker->view, name, fraction] {
                    if (view)
                        view->setCurrent(name, fraction);
                });
            };
            // Reports 0 for the new file, which also switches the view's current name to it.
            progress(0);
            FileImporter::Result result =
                importer ? importer->importFile(path, progress)
                         : FileImporter::Result{path, FileImporter::Result::Outcome::Failed, {},
                                                QStringLiteral("the archive folder is not available")};
            // The result is copied into the posted call; if the view is gone by then, the QPointer
            // is null and the result is dropped.
            Platform::Scheduler::current().mainAsync([view = worker->view, result] {
                if (view)
                    view->finishOne(result);
            });
        }
    });
}

void ImportView::setCurrent(const QString& name, double fraction)
{
    currentName_ = name;
    currentFraction_ = fraction;
    emit changed();
}

void ImportView::addFailure(const QString& source, const QString& error)
{
    ++failed_;
    consoleLine("Error importing " + source + ": " + error);
    messages_.append(tr("실패: %1 (%2)").arg(QFileInfo(source).fileName(), error));
}

void ImportView::finishOne(const FileImporter::Result& result)
{
    const QString name = QFileInfo(result.source).fileName();
    switch (result.outcome) {
    case FileImporter::Result::Outcome::Imported:
        ++imported_;
        consoleLine("Imported " + result.source + " as " + result.archiveName);
        messages_.append(tr("가져옴: %1 → %2").arg(name, result.archiveName));
        break;
    case FileImporter::Result::Outcome::Duplicate:
        ++duplicates_;
        consoleLine("Skipped " + result.source + ": already in the archive as " + result.archiveName);
        messages_.append(tr("건너뜀: %1 (이미 보관함에 있음: %2)").arg(name, result.archiveName));
        break;
    case FileImporter::Result::Outcome::Failed:
        addFailure(result.source, result.error);
        break;
    }
    // Counters are updated and changed is emitted before imported, so a listener of imported
    // already sees the new counts.
    ++done_;
    currentFraction_ = 0;
    emit changed();
    if (result.outcome == FileImporter::Result::Outcome::Imported)
        emit imported(result.archiveName);
}

void ImportView::dismiss()
{
    if (busy())
        return;
    total_ = done_ = imported_ = duplicates_ = failed_ = 0;
    messages_.clear();
    currentName_.clear();
    emit changed();
}
