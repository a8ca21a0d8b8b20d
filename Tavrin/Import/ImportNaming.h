#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Names for files taken into the archive: "yyMMdd_HHmmss_<own name>.<ext>", the time of the file's
// last change first (so its date shows as for the watch's recordings), then its own words.
namespace ImportNaming {

// The highest recording number among the names (0 when there is none).
qint64 highestNumber(const QStringList& fileNames);
// The name for a recording made at `modified` (shown in local time, as the list reads names) with
// the number `number`, in the watch's form.
QString archiveName(const QDateTime& modified, qint64 number, const QString& extension);
// A file's own words for its archive name: its name without extension, in NFC, control characters
// as spaces, trimmed and at most 120 characters. A plain number gets the prefix "가져옴 " so that it
// never reads as a watch's recording number; a name with no words left is "가져옴".
QString ownName(const QString& sourceFileName);
// The archive name of copy `copy` (1, 2, ...) of a file with the own name `own`: the second and later
// ones end in " (2)", " (3)", ...
QString archiveName(const QDateTime& modified, const QString& own, int copy, const QString& extension);

} // namespace ImportNaming
