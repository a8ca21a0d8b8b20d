/*
 * Saves and restores a small JSON cache of the archive's first screen. of() copies the newest rows
 * from a RecorderModel that has finished a listing. write() serializes them to a file readable
 * only by the user and swaps it in with a rename. read() accepts a file only when its version,
 * container, count and strictly falling names all check out, so a damaged or foreign cache gives
 * no snapshot instead of wrong rows. defaultFile() names where the cache lives.
 */
#include "Tavrin/Archive/FirstScreenSnapshot.h"

#include "Tavrin/Library/RecorderModel.h"

#include "Platform/Desktop/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Written into every file; read() rejects any file that holds another value.
constexpr int formatVersion = 1;
// A memo longer than a row can show keeps its start and its end (the row elides the middle).
constexpr qsizetype memoKept = 240;
// Larger files are refused before parsing; 60 rows with memos of about 240 characters stay well
// under 1 MiB.
constexpr qint64 largestFile = 1024 * 1024;

// CRLF becomes a single space before lone CR, LF and the Unicode line and paragraph separators are
// replaced, so a Windows break gives one space, not two. A memo over 240 characters keeps its
// first 120 and last 120 around an ellipsis, e.g. 300 characters become 241.
QString oneLine(const QString& memo)
{
    QString line = memo;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    for (const QChar breakChar : {QChar(u'\n'), QChar(u'\r'), QChar(0x2028), QChar(0x2029)})
        line.replace(breakChar, u' ');
    if (line.size() > memoKept)
        line = line.left(memoKept / 2) + QChar(0x2026) + line.right(memoKept / 2);
    return line;
}

} // namespace

std::optional<FirstScreenSnapshot> FirstScreenSnapshot::of(const RecorderModel& recorder, const QString& container)
{
    // Until the recorder has finished a listing there is nothing to take, so a listing still in
    // progress is not mistaken for an empty archive.
    if (!recorder.hasLoaded())
        return std::nullopt;
    FirstScreenSnapshot snapshot;
    snapshot.container = container;
    const QList<Recording>& recordings = recorder.recordings();
    const QStringList& names = recorder.recordingNames();
    snapshot.count = recordings.size();
    // Bounding by both lists keeps a short-lived length mismatch between recordings and names from
    // indexing past either; count still holds the full total.
    const qsizetype shown = std::min({rowLimit, recordings.size(), names.size()});
    for (qsizetype i = 0; i < shown; ++i) {
        const Recording& recording = recordings.at(i);
        Row row {names.at(i), oneLine(recorder.memos().value(recording.id)), std::nullopt};
        // seconds stays unset when the recorder knows no length for that URL yet.
        if (const auto length = recorder.recordingDurations().constFind(recording.url);
            length != recorder.recordingDurations().cend())
            row.seconds = *length;
        snapshot.rows.append(row);
    }
    return snapshot;
}

std::optional<FirstScreenSnapshot> FirstScreenSnapshot::read(const QString& file, const QString& container)
{
    QFile in(file);
    // A file that cannot be opened or is too large gives no snapshot.
    if (!in.open(QIODevice::ReadOnly) || in.size() > largestFile)
        return std::nullopt;
    const QJsonObject root = QJsonDocument::fromJson(in.readAll()).object();
    // Unparsable JSON yields an empty object whose version reads 0, so it fails here too; an empty
    // container is refused outright.
    if (root.value(QStringLiteral("version")).toInt() != formatVersion ||
        root.value(QStringLiteral("container")).toString() != container || container.isEmpty())
        return std::nullopt;
    FirstScreenSnapshot snapshot;
    snapshot.container = container;
    // A missing or non-numeric count reads -1. The negated test also rejects NaN, so count must
    // cover every listed row; the 1e9 cap keeps the cast to qsizetype in range.
    const double count = root.value(QStringLiteral("count")).toDouble(-1);
    const QJsonArray rows = root.value(QStringLiteral("rows")).toArray();
    if (!(count >= double(rows.size())) || count > 1e9 || rows.size() > rowLimit)
        return std::nullopt;
    snapshot.count = qsizetype(count);
    for (const QJsonValue& value : rows) {
        const QJsonObject object = value.toObject();
        Row row {object.value(QStringLiteral("name")).toString(), object.value(QStringLiteral("memo")).toString(), std::nullopt};
        // The list matches rows by name in falling order: anything else is not a snapshot of it.
        if (row.name.isEmpty() || row.name.contains(u'/') ||
            (!snapshot.rows.isEmpty() && !(snapshot.rows.constLast().name > row.name)))
            return std::nullopt;
        // A row without seconds gets no length; a present but negative, infinite or non-numeric
        // value (read as -1) rejects the whole file.
        if (const QJsonValue seconds = object.value(QStringLiteral("seconds")); !seconds.isUndefined()) {
            const double length = seconds.toDouble(-1);
            if (!std::isfinite(length) || length < 0)
                return std::nullopt;
            row.seconds = length;
        }
        snapshot.rows.append(row);
    }
    return snapshot;
}

bool FirstScreenSnapshot::write(const QString& file) const
{
    QJsonArray list;
    for (const Row& row : rows) {
        // Empty memos and unknown lengths are left out; read() treats a missing memo as empty and
        // a missing length as none.
        QJsonObject object {{QStringLiteral("name"), row.name}};
        if (!row.memo.isEmpty())
            object.insert(QStringLiteral("memo"), row.memo);
        if (row.seconds)
            object.insert(QStringLiteral("seconds"), *row.seconds);
        list.append(object);
    }
    const QByteArray text = QJsonDocument(QJsonObject {{QStringLiteral("version"), formatVersion},
                                                       {QStringLiteral("container"), container},
                                                       {QStringLiteral("count"), double(count)},
                                                       {QStringLiteral("rows"), list}})
                                .toJson(QJsonDocument::Compact);
    // The folder must exist before the temporary file can be created in it; if it cannot be made,
    // the write fails.
    if (!Platform::Paths::ensurePrivateDirectory(QFileInfo(file).absolutePath()))
        return false;
    // A cache: replaced whole by a rename, not synced (a lost snapshot only costs the next start).
    const QByteArray target = QFile::encodeName(file);
    const QByteArray temporary = target + ".new";
    // Mode 0600 keeps memos readable only by the user; O_TRUNC discards a .new file left by an
    // earlier failed write.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // A short write counts as failure. close still runs, and an error from it also fails the
    // write.
    bool written = ::write(fd, text.constData(), std::size_t(text.size())) == ssize_t(text.size());
    written = ::close(fd) == 0 && written;
    // On any failure the temporary file is removed and the existing snapshot, if there is one, is
    // left untouched.
    if (!written || std::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

QString FirstScreenSnapshot::defaultFile()
{
    QString home = qEnvironmentVariable("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is ignored, as the XDG base directory rules require, and ~/.cache
    // is used instead.
    if (home.isEmpty() || QDir::isRelativePath(home))
        home = QDir::homePath() + QStringLiteral("/.cache");
    return home + QStringLiteral("/tavrin/first-screen.json");
}
