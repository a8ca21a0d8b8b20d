/*
 * Checks that a file really holds audio of the kind its extension names. It opens the file with
 * libavformat, forcing the demuxer for that kind, and looks for at least one audio stream with an
 * identified codec. A failure comes back as a readable reason and a success as no value.
 */
#include "Tavrin/Library/RecordingContent.h"

#include <QFile>

#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

namespace RecordingContent {

namespace {

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

} // namespace

std::optional<QString> problem(const QString& path, const QString& extension)
{
    // The library's own complaints would reach the console; the reason is given instead.
    static std::once_flag quiet;
    // std::call_once sets the log level only once, even when several threads check files at the
    // same time.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    // The mov demuxer reads every MPEG-4 file, m4a included.
    const bool wav = extension == u"wav";
    const AVInputFormat* format = av_find_input_format(wav ? "wav" : "mov");
    // A build without the demuxer, or any extension other than wav or m4a, is refused here, even
    // though the mov demuxer would open other MPEG-4 names.
    if (!format || (!wav && extension != u"m4a"))
        return QStringLiteral("\"%1\" is not a recording type").arg(extension);
    const QString kind = wav ? QStringLiteral("wav") : QStringLiteral("m4a");
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (const int code = avformat_open_input(&raw, name.constData(), format, nullptr); code < 0)
        return QStringLiteral("the content is not %1 audio (%2)").arg(kind, avError(code));
    // avformat_open_input frees the context itself when it fails, so only an opened input needs
    // the closer, which then releases it on every return.
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    // The first audio stream with a known codec accepts the file; streams of other kinds, or audio
    // with no identified codec, fall through to the refusal.
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* codec = input->streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_AUDIO && codec->codec_id != AV_CODEC_ID_NONE)
            return std::nullopt;
    }
    return QStringLiteral("the content is not %1 audio (it holds no sound)").arg(kind);
}

} // namespace RecordingContent
