#pragma once

#include <QDateTime>
#include <QString>

namespace ImportFixtures {

// Audio of `seconds` seconds in the format the extension names (mp3, flac, ogg, opus, aac, m4a,
// wav), made with the ffmpeg command-line tool.
bool writeAudio(const QString& path, double seconds);
bool setModified(const QString& path, const QDateTime& moment);
QByteArray contents(const QString& path);

} // namespace ImportFixtures
