/*
 * Builds archive file names in two forms: a watch-style name from a moment and a recording number,
 * and a name from a moment plus a cleaned-up form of the source file's own words, with an optional
 * copy suffix. highestNumber reads the numbers already used in such names. Every time part is the
 * moment converted to local time, so a moment given in UTC gets the same name as its local
 * equivalent.
 */
#include "Tavrin/Import/ImportNaming.h"

#include "Tavrin/Library/RecordingNaming.h"

#include <QUrl>

#include <algorithm>

namespace ImportNaming {

qint64 highestNumber(const QStringList& fileNames)
{
    qint64 highest = 0;
    // The leading "/" turns each bare name into an absolute local path before the URL is built; an
    // empty list leaves the result at 0.
    for (const QString& name : fileNames)
        highest = std::max(highest, RecordingNaming::recordingNumber(QUrl::fromLocalFile("/" + name)));
    return highest;
}

QString archiveName(const QDateTime& modified, qint64 number, const QString& extension)
{
    return modified.toLocalTime().toString(QStringLiteral("yyMMdd_HHmmss")) + "_" + QString::number(number) + "." +
           extension;
}

QString ownName(const QString& sourceFileName)
{
    const qsizetype dot = sourceFileName.lastIndexOf(QLatin1Char('.'));
    // Only a dot past index 0 counts as the start of an extension, so ".wav" keeps its whole text
    // as the own name.
    QString own = (dot > 0 ? sourceFileName.left(dot) : sourceFileName).normalized(QString::NormalizationForm_C);
    for (QChar& character : own)
        if (character.unicode() < 0x20 || character.unicode() == 0x7f || character == QLatin1Char('/'))
            character = QLatin1Char(' ');
    own = own.simplified();
    if (own.size() > 120)
        own = own.left(120).trimmed();
    if (own.isEmpty() || own == u"." || own == u"..")
        return QStringLiteral("가져옴");
    bool plainNumber = true;
    for (const QChar character : own)
        plainNumber = plainNumber && character >= u'0' && character <= u'9';
    return plainNumber ? QStringLiteral("가져옴 ") + own : own;
}

QString archiveName(const QDateTime& modified, const QString& own, int copy, const QString& extension)
{
    const QString suffix = copy > 1 ? QStringLiteral(" (%1)").arg(copy) : QString();
    return modified.toLocalTime().toString(QStringLiteral("yyMMdd_HHmmss")) + "_" + own + suffix + "." + extension;
}

} // namespace ImportNaming
