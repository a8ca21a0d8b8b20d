/*
 * Splits a URL into a folder and a name, so recordings of one folder can share the folder text,
 * and rebuilds the path, URL and file name from those two parts on demand.
 */
#include "Tavrin/Library/RecordingFile.h"

RecordingFile::RecordingFile(const QUrl& url)
{
    if (!url.isLocalFile()) {
        name_ = url.toString();
        return;
    }
    const QString path = url.toLocalFile();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b.wav" gives the folder "/a", "/b.wav" gives "/", and a path without a slash gets an
    // empty but non-null folder, so it still counts as local.
    folder_ = slash > 0 ? path.left(slash) : slash == 0 ? QStringLiteral("/") : QStringLiteral("");
    name_ = path.mid(slash + 1);
}

QString RecordingFile::toLocalFile() const
{
    if (!isLocalFile())
        return {};
    if (folder_.isEmpty())
        return name_;
    return folder_.endsWith(QLatin1Char('/')) ? folder_ + name_ : folder_ + QLatin1Char('/') + name_;
}

QUrl RecordingFile::toUrl() const
{
    if (!isLocalFile())
        return name_.isEmpty() ? QUrl() : QUrl(name_);
    return QUrl::fromLocalFile(toLocalFile());
}

QString RecordingFile::fileName() const
{
    return isLocalFile() ? name_ : toUrl().fileName();
}
