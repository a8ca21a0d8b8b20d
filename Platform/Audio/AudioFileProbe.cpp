/*
 * Measures audio length either by parsing a wav or MPEG-4 header directly or by opening the file
 * with libavformat, limited to local files and audio demuxers. quickDurationOf tries the header
 * parsers on the descriptor it already opened when the name's suffix matches. It falls back to
 * duration(), which opens the path again through the library. duration() first accepts a stream or
 * container length from the header. It reads packets through avformat_find_stream_info only when
 * neither length is known. The library's log output is silenced once per process.
 */
#include "Platform/Audio/AudioFileProbe.h"

#include "Platform/Audio/Mp4Header.h"
#include "Platform/Audio/ReadOnlyFile.h"
#include "Platform/Audio/WavHeader.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

#include <memory>
#include <mutex>

namespace Platform {

namespace {

// Only local files, and only demuxers of audio containers: a file handed over from outside never
// makes the library open another URL or parse a playlist.
constexpr const char* allowedProtocols = "file";
constexpr const char* allowedFormats = "wav,w64,mov,mp4,m4a,mp3,aac,flac,ogg";
// Set on the context before opening, this caps the bytes the library reads while probing.
constexpr std::int64_t smallProbeSize = 4096;

struct ContextCloser {
    // avformat_close_input takes the pointer's address, frees the context and nulls the pointer.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
using Context = std::unique_ptr<AVFormatContext, ContextCloser>;

void silenceLibraryLog()
{
    static std::once_flag once;
    // The log level is global to the library, so it is set only once.
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

const AVInputFormat* demuxerForExtension(const QString& path)
{
    // Each demuxer is looked up once, on the first call, through a thread-safe static
    // initialisation.
    static const AVInputFormat* const wav = av_find_input_format("wav");
    static const AVInputFormat* const mpeg4 = av_find_input_format("mov,mp4,m4a,3gp,3g2,mj2");
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("wav"))
        return wav;
    // The suffix is lowercased first, so "Song.M4A" also selects the MPEG-4 demuxer.
    if (suffix == QLatin1String("m4a") || suffix == QLatin1String("mp4") || suffix == QLatin1String("mov"))
        return mpeg4;
    // nullptr lets the library probe among the whitelisted formats.
    return nullptr;
}

int openContext(const QByteArray& url, const AVInputFormat* demuxer, Context& out)
{
    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return AVERROR(ENOMEM);
    context->probesize = smallProbeSize;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", allowedProtocols, 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    // Options the library accepts are taken out of the dictionary; whatever remains is freed just
    // below either way.
    const int result = avformat_open_input(&context, url.constData(), demuxer, &options);
    av_dict_free(&options);
    if (result >= 0)
        out.reset(context);
    return result; // on failure the library has freed the context
}

int open(const QString& path, Context& out)
{
    // The explicit "file:" prefix and absolute path keep a name that contains a colon from being
    // read as another protocol.
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    const AVInputFormat* demuxer = demuxerForExtension(path);
    const int result = openContext(url, demuxer, out);
    // A second try cannot help for a missing or unreadable file, or when the library already
    // probed because no demuxer was forced.
    if (result >= 0 || !demuxer || result == AVERROR(ENOENT) || result == AVERROR(EACCES))
        return result;
    // The content may not match the extension: let the library recognise it, but report the
    // first failure when that does not help either.
    return openContext(url, nullptr, out) >= 0 ? 0 : result;
}

std::optional<double> streamDuration(const AVFormatContext& context, int index)
{
    const AVStream& stream = *context.streams[index];
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return stream.duration * av_q2d(stream.time_base);
    if (context.duration > 0 && context.duration != AV_NOPTS_VALUE)
        return context.duration / static_cast<double>(AV_TIME_BASE);
    return std::nullopt;
}

int audioStream(AVFormatContext& context)
{
    // With no wanted or related stream given, the library picks the audio stream; a negative
    // result means none was found.
    return av_find_best_stream(&context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

std::optional<double> AudioFileProbe::duration(const QString& path, QString* error)
{
    silenceLibraryLog();
    Context context;
    if (const int result = open(path, context); result < 0) {
        fail(error, errorText(result));
        return std::nullopt;
    }
    int index = audioStream(*context);
    // A negative index also takes the stream-info path, since headerless files may show their
    // audio stream only after packets are read.
    std::optional<double> seconds = index >= 0 ? streamDuration(*context, index) : std::nullopt;
    if (!seconds) {
        // Headerless containers only know their streams and length after reading some packets.
        if (const int result = avformat_find_stream_info(context.get(), nullptr); result < 0) {
            fail(error, errorText(result));
            return std::nullopt;
        }
        index = audioStream(*context);
        if (index < 0) {
            fail(error, QStringLiteral("The file contains no audio stream"));
            return std::nullopt;
        }
        seconds = streamDuration(*context, index);
    }
    if (!seconds)
        fail(error, QStringLiteral("The length of the audio stream is unknown"));
    return seconds;
}

namespace {

// The length from the header of `file` (opened as `name`) where it is a plain wav or MPEG-4 file,
// else from the library; `identity` receives what the file was when opened.
std::optional<double> quickDurationOf(const ReadOnlyFile& file, const QString& name, const QString& path,
                                      QString* error, std::optional<FileIdentity>* identity)
{
    // The identity comes from the open descriptor, so it describes exactly the file that is read.
    const auto seen = file.identity();
    if (identity)
        *identity = seen;
    // A file that opened but is not regular is refused; one that failed to open falls through, and
    // the library reports its own error.
    if (file.isOpen() && !seen) {
        fail(error, QStringLiteral("Not a regular file"));
        return std::nullopt;
    }
    const auto hasSuffix = [&](const char* suffix) { return name.endsWith(QLatin1String(suffix), Qt::CaseInsensitive); };
    std::optional<double> seconds;
    // The header parsers get the size of the file as it was opened.
    if (seen && hasSuffix(".wav"))
        seconds = WavHeader::plainDuration(file.fd(), seen->size);
    else if (seen && (hasSuffix(".m4a") || hasSuffix(".mp4") || hasSuffix(".mov")))
        seconds = Mp4Header::soundDuration(file.fd(), seen->size);
    // When no parser applies or a parser gives no length, the library opens the file again by
    // path.
    return seconds ? seconds : AudioFileProbe::duration(path, error);
}

} // namespace

std::optional<double> AudioFileProbe::quickDurationAt(const QString& folder, int folderFd, const QString& name,
                                                      QString* error, std::optional<FileIdentity>* identity)
{
    const ReadOnlyFile file(folderFd, name);
    // The joined path is used only by the library fallback.
    return quickDurationOf(file, name, folder + QLatin1Char('/') + name, error, identity);
}

std::optional<double> AudioFileProbe::quickDuration(const QString& path, QString* error)
{
    const ReadOnlyFile file(path);
    return quickDurationOf(file, path, path, error, nullptr);
}

} // namespace Platform
