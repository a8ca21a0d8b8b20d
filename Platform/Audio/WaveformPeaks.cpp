/*
 * Turns an audio file into a row of peak values by decoding the one audio stream it picks with
 * libavformat and libavcodec. decode opens the file under a local-file and known-container
 * whitelist, picks the best audio stream and takes its length from the stream or the container. It
 * then sizes the peaks up front from bucketCount. Each decoded frame goes either straight through,
 * when it is already planar float, or through a libswresample converter that is built only when
 * needed, into BucketFiller. BucketFiller maps running sample counts onto buckets and keeps each
 * bucket's maximum. Between packets the loop checks for cancellation and reports progress, and it
 * flushes the decoder at end of file.
 */
#include "Platform/Audio/WaveformPeaks.h"

#include <QFile>
#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

namespace Platform {

namespace {

// Only local files and audio containers, as for playback.
constexpr const char* allowedProtocols = "file";
// Passed as format_whitelist, so probing may only choose one of these demuxers, and a file of any
// other kind fails to open.
constexpr const char* allowedFormats = "wav,w64,mov,mp4,m4a,mp3,aac,flac,ogg";

// Deleters for std::unique_ptr: each libav free function takes the address of the pointer, so each
// deleter passes its own copy. Every early return in decode then releases whatever was made so
// far.
struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};

// Turns a negative libav code into the library's own message, which becomes Result::error.
QString errorText(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

// The log level is process-wide in libav, so it is set once, by whichever thread calls first, and
// keeps decoding quiet on stderr.
void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The absolute path behind a file: prefix is always read by the file protocol, whatever the name
// looks like. The options are freed whether or not the open succeeded. On failure out is left
// untouched and the negative code is returned.
int openInput(const QString& path, std::unique_ptr<AVFormatContext, FormatCloser>& out)
{
    const QByteArray url = "file:" + QFile::encodeName(QFileInfo(path).absoluteFilePath());
    AVFormatContext* context = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", allowedProtocols, 0);
    av_dict_set(&options, "format_whitelist", allowedFormats, 0);
    const int result = avformat_open_input(&context, url.constData(), nullptr, &options);
    av_dict_free(&options);
    if (result >= 0)
        out.reset(context);
    return result;
}

// Prefers the stream's own duration in its time base, so 441000 at 1/44100 gives 10 s. It falls
// back to the container's duration, which is in AV_TIME_BASE units (microseconds). 0 means
// unknown, and decode then fails.
double lengthOf(const AVFormatContext& context, const AVStream& stream)
{
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return stream.duration * av_q2d(stream.time_base);
    if (context.duration > 0 && context.duration != AV_NOPTS_VALUE)
        return context.duration / static_cast<double>(AV_TIME_BASE);
    return 0;
}

// Spreads decoded samples over the buckets: sample n of `total` falls into bucket n × count ÷ total.
class BucketFiller {
public:
    // Keeps a reference to the caller's peaks, whose size is the bucket count; they must outlive
    // the filler and must not be resized while it fills them.
    BucketFiller(std::vector<float>& peaks, double duration) : peaks_(peaks), duration_(duration) {}

    // `planes` holds `channels` planes of `samples` floats each.
    void add(const float* const* planes, int channels, int samples, int sampleRate)
    {
        // The expected total is fixed from the first frame's rate alone: 2.5 s at 48000 Hz gives
        // 120000 samples.
        if (total_ == 0) {
            total_ = std::max<std::int64_t>(1, std::llround(duration_ * sampleRate));
            end_ = bucketEnd(0);
        }
        const auto count = static_cast<std::int64_t>(peaks_.size());
        int offset = 0;
        while (offset < samples) {
            // Moves on while the current bucket is full, but never past the last one, so samples
            // beyond the expected total all land in the final bucket.
            while (next_ >= end_ && bucket_ + 1 < count) {
                ++bucket_;
                end_ = bucketEnd(bucket_);
            }
            // A run stops at the current bucket's end, except in the last bucket, which takes
            // everything left. With 4 buckets and a total of 10, the ends are 3, 5, 8 and 10, so a
            // 10-sample frame is split into runs of 3, 2, 3 and 2.
            const int run = bucket_ + 1 < count ? static_cast<int>(std::min<std::int64_t>(samples - offset, end_ - next_))
                                                : samples - offset;
            // Starting from the stored value lets a bucket that spans several frames keep the
            // largest value over all of them. The clamp keeps float input above full scale within
            // 0 to 1.
            float loudest = peaks_[bucket_];
            for (int channel = 0; channel < channels; ++channel) {
                const float* data = planes[channel] + offset;
                for (int i = 0; i < run; ++i)
                    loudest = std::max(loudest, std::fabs(data[i]));
            }
            peaks_[bucket_] = std::min(loudest, 1.0f);
            offset += run;
            next_ += run;
        }
    }

    // Buckets before this one hold their final value.
    int complete() const { return next_ >= end_ ? static_cast<int>(bucket_) + 1 : static_cast<int>(bucket_); }

private:
    std::int64_t bucketEnd(std::int64_t bucket) const
    {
        const auto count = static_cast<std::int64_t>(peaks_.size());
        // The ceiling of (bucket + 1) × total ÷ count, so the ends are spread evenly and the last
        // one is exactly total.
        return ((bucket + 1) * total_ + count - 1) / count;
    }

    std::vector<float>& peaks_;
    double duration_;
    std::int64_t total_ = 0; // expected samples, known from the first frame's rate
    std::int64_t bucket_ = 0;
    std::int64_t end_ = 0;   // first sample after the current bucket
    std::int64_t next_ = 0;  // samples seen
};

// A Failed result carrying only the text: its peaks stay empty and its duration stays 0.
WaveformPeaks::Result failed(QString text)
{
    WaveformPeaks::Result result;
    result.outcome = WaveformPeaks::Outcome::Failed;
    result.error = std::move(text);
    return result;
}

} // namespace

WaveformPeaks::Result WaveformPeaks::decode(const QString& path, int bucketCount, const std::atomic<bool>* cancelled,
                                            const Progress& progress, int progressStep)
{
    silenceLibraryLog();
    // Refused before any file work, because BucketFiller divides by the bucket count.
    if (bucketCount <= 0)
        return failed(QStringLiteral("No buckets were asked for"));

    std::unique_ptr<AVFormatContext, FormatCloser> format;
    if (const int code = openInput(path, format); code < 0)
        return failed(errorText(code));
    int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // A sample rate of 0 after the first look means the header said too little, so the stream info
    // is read before choosing again.
    if (index < 0 || format->streams[index]->codecpar->sample_rate <= 0) {
        // Headerless containers only know their streams after reading some packets.
        if (const int code = avformat_find_stream_info(format.get(), nullptr); code < 0)
            return failed(errorText(code));
        index = av_find_best_stream(format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (index < 0)
        return failed(QStringLiteral("The file contains no audio stream"));
    AVStream& stream = *format->streams[index];
    // Every other stream is discarded, so the demuxer skips their packets.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = static_cast<int>(i) == index ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const double duration = lengthOf(*format, stream);
    // Written negated so that NaN is refused as well.
    if (!(duration > 0))
        return failed(QStringLiteral("The length of the audio stream is unknown"));

    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        return failed(errorText(AVERROR_DECODER_NOT_FOUND));
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        return failed(errorText(AVERROR(ENOMEM)));
    if (const int code = avcodec_parameters_to_context(decoder.get(), stream.codecpar); code < 0)
        return failed(errorText(code));
    if (const int code = avcodec_open2(decoder.get(), codec, nullptr); code < 0)
        return failed(errorText(code));

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    if (!packet || !frame)
        return failed(errorText(AVERROR(ENOMEM)));

    Result result;
    result.duration = duration;
    // Every bucket starts at 0, so buckets never reached, for example after a cancel or a short
    // stream, read as silence.
    result.peaks.assign(static_cast<std::size_t>(bucketCount), 0.0f);
    BucketFiller filler(result.peaks, duration);
    // The default is about a twentieth: 400 buckets report every 20 complete buckets, and fewer
    // than 40 report every one.
    const int step = progressStep > 0 ? progressStep : std::max(1, bucketCount / 20);
    int reported = 0;

    // Anything but planar float goes through the resampler, at the same rate and layout.
    std::unique_ptr<SwrContext, ResamplerFree> converter;
    // The converter is kept across frames and rebuilt only when a frame's format differs from
    // convertedFrom. converted holds its per-channel output, which is reused between frames.
    AVSampleFormat convertedFrom = AV_SAMPLE_FMT_NONE;
    std::vector<std::vector<float>> converted;
    std::vector<const float*> planes;

    bool decodedAny = false;
    int lastError = 0;
    // Returns false only for errors that end the whole decode. A frame with no channels, samples
    // or rate is skipped as a success.
    auto consume = [&](const AVFrame& decoded) -> bool {
        const int channels = decoded.ch_layout.nb_channels;
        if (channels <= 0 || decoded.nb_samples <= 0 || decoded.sample_rate <= 0)
            return true;
        const auto sampleFormat = static_cast<AVSampleFormat>(decoded.format);
        planes.resize(static_cast<std::size_t>(channels));
        if (sampleFormat == AV_SAMPLE_FMT_FLTP) {
            for (int c = 0; c < channels; ++c)
                planes[c] = reinterpret_cast<const float*>(decoded.extended_data[c]);
        } else {
            if (!converter || convertedFrom != sampleFormat) {
                SwrContext* made = nullptr;
                AVChannelLayout layout{};
                if (av_channel_layout_copy(&layout, &decoded.ch_layout) < 0)
                    return false;
                const int code = swr_alloc_set_opts2(&made, &layout, AV_SAMPLE_FMT_FLTP, decoded.sample_rate, &layout,
                                                     sampleFormat, decoded.sample_rate, 0, nullptr);
                av_channel_layout_uninit(&layout);
                if (code < 0) {
                    lastError = code;
                    return false;
                }
                converter.reset(made);
                if (const int code = swr_init(converter.get()); code < 0) {
                    lastError = code;
                    return false;
                }
                convertedFrom = sampleFormat;
            }
            converted.resize(static_cast<std::size_t>(channels));
            std::vector<std::uint8_t*> out(static_cast<std::size_t>(channels));
            for (int c = 0; c < channels; ++c) {
                converted[c].resize(static_cast<std::size_t>(decoded.nb_samples));
                out[c] = reinterpret_cast<std::uint8_t*>(converted[c].data());
            }
            // The output is sized to the input count because the rate is unchanged. The returned
            // count, not nb_samples, is what reaches the filler.
            const int made = swr_convert(converter.get(), out.data(), decoded.nb_samples,
                                         const_cast<const std::uint8_t**>(decoded.extended_data), decoded.nb_samples);
            if (made < 0) {
                lastError = made;
                return false;
            }
            for (int c = 0; c < channels; ++c)
                planes[c] = converted[c].data();
            filler.add(planes.data(), channels, made, decoded.sample_rate);
            decodedAny = true;
            return true;
        }
        filler.add(planes.data(), channels, decoded.nb_samples, decoded.sample_rate);
        decodedAny = true;
        return true;
    };
    // Pulls every frame the decoder has ready. EAGAIN and EOF both end the pull, a receive error
    // is only remembered, and only a failure in consume stops the decode.
    auto drain = [&]() -> bool {
        for (;;) {
            const int code = avcodec_receive_frame(decoder.get(), frame.get());
            if (code == AVERROR(EAGAIN) || code == AVERROR_EOF)
                return true;
            if (code < 0) {
                lastError = code;
                return true; // a damaged frame: go on with the next packet
            }
            const bool ok = consume(*frame);
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    };

    for (;;) {
        // Checked once per packet; a cancel returns the partial peaks with their duration.
        if (cancelled && cancelled->load(std::memory_order_relaxed)) {
            result.outcome = Outcome::Cancelled;
            return result;
        }
        const int read = av_read_frame(format.get(), packet.get());
        // Any read error ends reading just like EOF does, so the decoder is still flushed and what
        // was decoded is kept.
        if (read < 0) {
            if (read != AVERROR_EOF)
                lastError = read;
            break;
        }
        if (packet->stream_index == index) {
            // Other send errors are only remembered and the loop goes on; drain runs right after
            // either way.
            if (const int code = avcodec_send_packet(decoder.get(), packet.get()); code < 0 && code != AVERROR(EAGAIN))
                lastError = code;
            if (!drain()) {
                av_packet_unref(packet.get());
                return failed(errorText(lastError ? lastError : AVERROR(EINVAL)));
            }
        }
        av_packet_unref(packet.get());
        // Reports only once at least step more buckets are complete, and never at the full count,
        // which only the returned result carries.
        if (progress && filler.complete() >= reported + step && filler.complete() < bucketCount) {
            reported = filler.complete();
            progress(result.peaks, reported);
        }
    }
    // A null packet puts the decoder into draining, so the frames it still holds come out.
    avcodec_send_packet(decoder.get(), nullptr);
    if (!drain())
        return failed(errorText(lastError ? lastError : AVERROR(EINVAL)));
    // At least one frame must have reached the filler. Otherwise the last remembered error is
    // reported, or invalid data when there was none.
    if (!decodedAny)
        return failed(errorText(lastError ? lastError : AVERROR_INVALIDDATA));
    result.outcome = Outcome::Finished;
    return result;
}

} // namespace Platform
