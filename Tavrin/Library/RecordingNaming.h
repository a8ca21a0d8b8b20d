#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

// Texts derived from a recording's file name ("YYMMdd_HHmmss_<number>.<ext>" from the watch) or a length.
// Every function tolerates names of any other form. Words and date patterns are the Korean sources,
// translated when the call is made (the translation also names the language of month names).
namespace RecordingNaming {

// The last "_"-separated part of the name without extension, as a decimal number; 0 otherwise.
qint64 recordingNumber(const QUrl& url);
// "%02d:%02d" of whole minutes and seconds; minutes are not capped.
QString formatDuration(double seconds);
// Date "yyyy.MM.dd." (translated pattern) and time "HH:mm" of the name's timestamp, or two empty texts.
std::pair<QString, QString> dateAndTime(const QString& fileName);
// "방금", "N분 전", "N시간 전", "N일 전" or the full date and time, relative to `now`. A moment more
// than a minute ahead of `now` shows its full date and time.
QString dateLabel(const QString& fileName, const QDateTime& now);
// The moment of the name's timestamp in milliseconds since 1970, if it has one.
std::optional<qint64> timestamp(const QString& fileName);
// "오늘" or "어제" when the name's timestamp falls on the calendar day of `now` or the one before;
// empty otherwise.
QString dayWord(const QString& fileName, const QDateTime& now);
// The number shown in a receipt notification: the last "_" part up to its first ".".
QString receiptNumber(const QString& fileName);
// The title a recording shows: "녹음 N" for a name in the watch's form "yyMMdd_HHmmss_N.<ext>", N a
// plain number; otherwise the name's own text: without extension, and without its "yyMMdd_HHmmss_"
// timestamp when it starts with one.
QString title(const QString& fileName);
// How the delete confirmation names a recording: "N번 녹음파일", or its own title and " 녹음파일".
QString deletionSubject(const QString& fileName);

} // namespace RecordingNaming
