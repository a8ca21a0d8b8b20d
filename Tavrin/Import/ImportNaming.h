#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// Names for files taken into the archive, in the watch's own form "yyMMdd_HHmmss_N.<ext>".
namespace ImportNaming {

// The highest recording number among the names (0 when there is none).
qint64 highestNumber(const QStringList& fileNames);
// The name for a recording made at `modified` (shown in local time, as the list reads names) with
// the number `number`.
QString archiveName(const QDateTime& modified, qint64 number, const QString& extension);

} // namespace ImportNaming
