#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

// Where a recording's file is: its folder and its name. The folder text is shared by every
// recording of the container and the name with the list of names, so a large archive holds no
// URL object per recording; a QUrl is made when asked for. A URL that is not a local file is
// kept whole.
class RecordingFile {
public:
    RecordingFile() = default;
    RecordingFile(QString folder, QString name) : folder_(std::move(folder)), name_(std::move(name)) {}
    RecordingFile(const QUrl& url); // NOLINT: stands in for the URL wherever one is given

    operator QUrl() const { return toUrl(); } // NOLINT
    QUrl toUrl() const;
    QString toLocalFile() const;
    QString fileName() const;
    bool isLocalFile() const { return !folder_.isNull(); }
    bool isEmpty() const { return name_.isEmpty(); }

    friend bool operator==(const RecordingFile& a, const RecordingFile& b)
    {
        return a.name_ == b.name_ && a.folder_ == b.folder_;
    }
    friend bool operator==(const RecordingFile& a, const QUrl& b) { return a == RecordingFile(b); }
    friend bool operator==(const QUrl& a, const RecordingFile& b) { return RecordingFile(a) == b; }
    friend size_t qHash(const RecordingFile& file, size_t start = 0) { return qHash(file.name_, start); }

private:
    QString folder_; // null when the URL is not a local file
    QString name_;   // the file name, or the whole URL when it is not a local file
};
