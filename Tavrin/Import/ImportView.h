#pragma once

#include "Tavrin/Import/FileImporter.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>
#include <mutex>

// The window's import: files dropped on it, given on the command line or opened with the app are
// taken into the archive one after another on a background worker, with progress and a line per file.
class ImportView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ImportViewModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool showsStatus READ showsStatus NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QStringList messages READ messages NOTIFY changed)
    Q_PROPERTY(QString dropHint READ dropHint CONSTANT)

public:
    // `container` is the archive folder; none refuses every file.
    explicit ImportView(std::optional<QString> container, QObject* parent = nullptr);
    ~ImportView() override;

    bool busy() const { return done_ < total_; }
    bool showsStatus() const { return total_ > 0; }
    // Of the whole batch, 0 to 1.
    double progress() const;
    QString statusText() const;
    QStringList messages() const { return messages_; }
    QString dropHint() const { return tr("놓으면 보관함으로 가져옵니다"); }
    int importedCount() const { return imported_; }
    int duplicateCount() const { return duplicates_; }
    int failedCount() const { return failed_; }

    // Paths relative to the working folder are resolved against it.
    void importFiles(const QStringList& paths);
    // Local file URLs, as a drop brings them; other URLs are named as failures.
    Q_INVOKABLE void importUrls(const QList<QUrl>& urls);
    // Hides the finished batch's status.
    Q_INVOKABLE void dismiss();

signals:
    void changed();
    // A file landed in the archive under `archiveName`.
    void imported(const QString& archiveName);

private:
    struct Worker;
    void startBatchIfIdle();
    void enqueue(const QStringList& paths);
    void startWorker();
    void finishOne(const FileImporter::Result& result);
    void setCurrent(const QString& name, double fraction);
    void addFailure(const QString& source, const QString& error);

    std::shared_ptr<Worker> worker_;
    int total_ = 0;
    int done_ = 0;
    int imported_ = 0;
    int duplicates_ = 0;
    int failed_ = 0;
    double currentFraction_ = 0;
    QString currentName_;
    QStringList messages_;
};
