#include "Tavrin/Import/ImportNaming.h"

#include "Tavrin/Library/RecordingNaming.h"

#include <QUrl>

#include <algorithm>

namespace ImportNaming {

qint64 highestNumber(const QStringList& fileNames)
{
    qint64 highest = 0;
    for (const QString& name : fileNames)
        highest = std::max(highest, RecordingNaming::recordingNumber(QUrl::fromLocalFile("/" + name)));
    return highest;
}

QString archiveName(const QDateTime& modified, qint64 number, const QString& extension)
{
    return modified.toLocalTime().toString(QStringLiteral("yyMMdd_HHmmss")) + "_" + QString::number(number) + "." +
           extension;
}

} // namespace ImportNaming
