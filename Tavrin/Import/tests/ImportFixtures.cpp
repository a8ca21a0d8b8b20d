/*
 * Helpers for the import tests: make audio of a given length with the ffmpeg tool, set a file's
 * modification time, and read a file's bytes.
 */
#include "ImportFixtures.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace ImportFixtures {

bool writeAudio(const QString& path, double seconds)
{
    const QString extension = QFileInfo(path).suffix();
    QStringList codec;
    // Opus and Ogg need their encoder named, and AAC also needs the ADTS container; for other
    // extensions ffmpeg picks the format from the file name.
    if (extension == "opus" || extension == "ogg")
        codec = {"-c:a", extension == "opus" ? "libopus" : "libvorbis"};
    else if (extension == "aac")
        codec = {"-c:a", "aac", "-f", "adts"};
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi", "-i",
                                       QString("sine=frequency=330:sample_rate=44100:duration=%1").arg(seconds)} +
                               codec + QStringList{path});
    // Success needs the tool to finish within 60 s, exit normally and return code 0.
    return ffmpeg.waitForFinished(60000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
}

bool setModified(const QString& path, const QDateTime& moment)
{
    QFile file(path);
    // The file is opened first because QFile::setFileTime works only on an open file.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(moment, QFileDevice::FileModificationTime);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A file that cannot be opened gives an empty array.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace ImportFixtures
