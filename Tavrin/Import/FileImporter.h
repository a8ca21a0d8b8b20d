#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>

// Takes audio files from elsewhere into the archive folder, as the watch's transfers land there:
// WAV and M4A byte for byte, other audio converted to M4A; each under a name "yyMMdd_HHmmss_N" from
// the file's modification time, N one above the highest number in the archive. A file whose content
// is already in the archive is skipped. Blocking file work: run it on a worker, one file at a time.
class FileImporter {
public:
    struct Result {
        enum class Outcome { Imported, Duplicate, Failed };
        QString source;
        Outcome outcome = Outcome::Failed;
        QString archiveName; // the new file's name, or the archive file with the same content
        QString error;
    };

    explicit FileImporter(QString container);

    // `progress` gets this file's fraction done, 0 to 1.
    Result importFile(const QString& path, const std::function<void(double)>& progress = {});

private:
    struct Digest {
        qint64 size = 0;
        QDateTime modified;
        QByteArray sha256;
    };
    Result fail(const QString& path, const QString& error) const;
    // The archive file whose content is that of `candidate`, if any.
    std::optional<QString> sameContentInArchive(const QString& candidate, const QByteArray& sha256);
    std::optional<QByteArray> digestOf(const QString& archiveName, qint64 size, const QDateTime& modified);
    Result land(const QString& source, const QString& staged, const QString& extension, const QDateTime& modified);

    QString container_;
    QHash<QString, Digest> digests_; // archive file name -> its content's digest, while unchanged
};
