/*
 * Reads audio files with libavformat in two ways. `probe` decides whether a file can be kept as it
 * is or must be converted. `Converter` turns a file into AAC in an M4A file. Every FFmpeg object
 * lives in a unique_ptr with its own freeing deleter, so an early return at any step releases what
 * was opened. `run` opens the stages in a fixed order: input, decoder, encoder, output, resampler
 * with FIFO. `transcode` then carries the data packet by packet through decode, resample into the
 * FIFO and encoding in encoder-sized frames, with each stage flushed in turn at the end.
 */
#include "Tavrin/Import/AudioConversion.h"

#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <memory>

namespace AudioConversion {

namespace {

// The buffer starts zeroed, so the text is terminated even if `av_strerror` writes nothing for an
// unknown code.
QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// The FFmpeg free functions take a pointer to the pointer, so each deleter passes the address of
// its own copy.
struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
// `pb` is closed only when it was opened. `run` closes it itself on success with `avio_closep`,
// which nulls it, so the destructor then skips it.
struct OutputCloser {
    void operator()(AVFormatContext* context) const
    {
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct ResamplerFreer {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct FifoFreer {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Output = std::unique_ptr<AVFormatContext, OutputCloser>;
using Codec = std::unique_ptr<AVCodecContext, CodecCloser>;
using Frame = std::unique_ptr<AVFrame, FrameFreer>;
using Packet = std::unique_ptr<AVPacket, PacketFreer>;
using Resampler = std::unique_ptr<SwrContext, ResamplerFreer>;
using Fifo = std::unique_ptr<AVAudioFifo, FifoFreer>;

// `error` must point to a string. If probing the streams fails, the `Input` that already owns the
// context frees it on return.
Input openInput(const QString& path, QString* error)
{
    AVFormatContext* raw = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (const int code = avformat_open_input(&raw, name.constData(), nullptr, nullptr); code < 0) {
        *error = avError(code);
        return nullptr;
    }
    Input input(raw);
    if (const int code = avformat_find_stream_info(input.get(), nullptr); code < 0) {
        *error = avError(code);
        return nullptr;
    }
    return input;
}

// Counts only video streams that are not attached pictures, so cover art does not make an MP4
// count as video.
bool hasPicture(const AVFormatContext& input)
{
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream* stream = input.streams[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(stream->disposition & AV_DISPOSITION_ATTACHED_PIC))
            return true;
    }
    return false;
}

// Prefers the stream's own duration in its time base: 441000 ticks at 1/44100 give 10 s. Next
// comes the container's duration in AV_TIME_BASE units; 0 means the length is not known.
double durationOf(const AVFormatContext& input, const AVStream& stream)
{
    if (stream.duration > 0 && stream.duration != AV_NOPTS_VALUE)
        return stream.duration * av_q2d(stream.time_base);
    if (input.duration > 0 && input.duration != AV_NOPTS_VALUE)
        return input.duration / static_cast<double>(AV_TIME_BASE);
    return 0;
}

// Walks the zero-terminated list and takes an exact match, else the smallest rate above `wanted`.
// With 8000, 44100, 48000 and wanted 22050 this gives 44100. With no higher rate it falls back to
// 48000, and with no list any rate is accepted.
int supportedSampleRate(const AVCodec& encoder, int wanted)
{
    if (!encoder.supported_samplerates)
        return wanted;
    int best = 0;
    for (const int* rate = encoder.supported_samplerates; *rate; ++rate) {
        if (*rate == wanted)
            return wanted;
        if (*rate > wanted && (best == 0 || *rate < best))
            best = *rate;
    }
    return best ? best : 48000;
}

// The steps of one conversion; each returns an error's description or none.
class Converter {
public:
    // `progress` is kept by reference, so a Converter must not outlive the function it was given;
    // `convertToM4a` keeps it within one call.
    Converter(const QString& source, const QString& destination, const std::function<void(double)>& progress)
        : source_(source), destination_(destination), progress_(progress)
    {
    }

    // The order is required: the encoder takes the decoder's channels and rate, the output stream
    // copies the opened encoder's parameters, and the resampler needs both codecs. Closing `pb`
    // here reports a failed final write that the deleter would drop. Progress reaches 1 only on
    // success.
    std::optional<QString> run()
    {
        QString error;
        input_ = openInput(source_, &error);
        if (!input_)
            return error;
        if (auto failed = openDecoder())
            return failed;
        if (auto failed = openEncoder())
            return failed;
        if (auto failed = openOutput())
            return failed;
        if (auto failed = openResampler())
            return failed;
        if (auto failed = transcode())
            return failed;
        if (const int code = av_write_trailer(output_.get()); code < 0)
            return avError(code);
        if (const int code = avio_closep(&output_->pb); code < 0)
            return avError(code);
        report(1);
        return std::nullopt;
    }

private:
    std::optional<QString> openDecoder()
    {
        const AVCodec* decoder = nullptr;
        // A negative result is an FFmpeg error. AVERROR_DECODER_NOT_FOUND means audio exists but
        // cannot be decoded, which gets its own message.
        streamIndex_ = av_find_best_stream(input_.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (streamIndex_ < 0 || !decoder)
            return streamIndex_ == AVERROR_DECODER_NOT_FOUND ? QStringLiteral("no decoder for its audio")
                                                             : QStringLiteral("the file holds no audio");
        const AVStream* stream = input_->streams[streamIndex_];
        decoder_.reset(avcodec_alloc_context3(decoder));
        if (!decoder_)
            return avError(AVERROR(ENOMEM));
        if (const int code = avcodec_parameters_to_context(decoder_.get(), stream->codecpar); code < 0)
            return avError(code);
        // Tells the decoder the time base of the packet timestamps it will receive.
        decoder_->pkt_timebase = stream->time_base;
        if (const int code = avcodec_open2(decoder_.get(), decoder, nullptr); code < 0)
            return avError(code);
        // Checked after opening, because the channel count and rate are only final once the codec
        // is open.
        if (decoder_->ch_layout.nb_channels <= 0 || decoder_->sample_rate <= 0)
            return QStringLiteral("the audio has no channels or no sample rate");
        totalSeconds_ = durationOf(*input_, *stream);
        return std::nullopt;
    }

    std::optional<QString> openEncoder()
    {
        const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!encoder)
            return QStringLiteral("no AAC encoder is available");
        encoder_.reset(avcodec_alloc_context3(encoder));
        if (!encoder_)
            return avError(AVERROR(ENOMEM));
        // Six channels become stereo at 128000 bit/s, and mono stays mono at 64000.
        const int channels = std::min(decoder_->ch_layout.nb_channels, 2);
        av_channel_layout_default(&encoder_->ch_layout, channels);
        encoder_->sample_rate = supportedSampleRate(*encoder, decoder_->sample_rate);
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->bit_rate = 64000 * channels;
        encoder_->time_base = AVRational{1, encoder_->sample_rate};
        // BITEXACT keeps version-dependent data out of the stream, so the same input gives the
        // same bytes. GLOBAL_HEADER puts the codec setup in extradata, which the MP4 header
        // carries.
        encoder_->flags |= AV_CODEC_FLAG_BITEXACT | AV_CODEC_FLAG_GLOBAL_HEADER;
        if (const int code = avcodec_open2(encoder_.get(), encoder, nullptr); code < 0)
            return avError(code);
        return std::nullopt;
    }

    std::optional<QString> openOutput()
    {
        AVFormatContext* raw = nullptr;
        const QByteArray name = QFile::encodeName(destination_);
        // The "ipod" muxer writes the M4A flavour of MP4. BITEXACT on the format also keeps the
        // container's bytes reproducible.
        if (const int code = avformat_alloc_output_context2(&raw, nullptr, "ipod", name.constData()); code < 0)
            return avError(code);
        output_.reset(raw);
        output_->flags |= AVFMT_FLAG_BITEXACT;
        AVStream* stream = avformat_new_stream(output_.get(), nullptr);
        if (!stream)
            return avError(AVERROR(ENOMEM));
        if (const int code = avcodec_parameters_from_context(stream->codecpar, encoder_.get()); code < 0)
            return avError(code);
        // Only a hint: the muxer may choose another time base in `avformat_write_header`, which is
        // why `encode` rescales each packet to the stream's final one.
        stream->time_base = encoder_->time_base;
        if (const int code = avio_open(&output_->pb, name.constData(), AVIO_FLAG_WRITE); code < 0)
            return avError(code);
        if (const int code = avformat_write_header(output_.get(), nullptr); code < 0)
            return avError(code);
        return std::nullopt;
    }

    std::optional<QString> openResampler()
    {
        SwrContext* raw = nullptr;
        // Maps the decoder's layout, sample format and rate onto the encoder's stereo or mono
        // planar float at the chosen rate.
        if (const int code = swr_alloc_set_opts2(&raw, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                                                 &decoder_->ch_layout, decoder_->sample_fmt, decoder_->sample_rate, 0,
                                                 nullptr);
            code < 0)
            return avError(code);
        resampler_.reset(raw);
        if (const int code = swr_init(resampler_.get()); code < 0)
            return avError(code);
        // Sized for one encoder frame at first; writes that exceed this grow it.
        fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, encoder_->frame_size));
        if (!fifo_)
            return avError(AVERROR(ENOMEM));
        return std::nullopt;
    }

    // Packets of other streams are dropped, and every packet is unreferenced before the next read.
    // Progress is the packet's time over the total, so it is only reported when both are known.
    // After EOF the stages are drained in order: decoder, resampler, the FIFO's short last frame,
    // then the encoder.
    std::optional<QString> transcode()
    {
        Packet packet(av_packet_alloc());
        Frame decoded(av_frame_alloc());
        if (!packet || !decoded)
            return avError(AVERROR(ENOMEM));
        while (true) {
            const int read = av_read_frame(input_.get(), packet.get());
            if (read == AVERROR_EOF)
                break;
            if (read < 0)
                return avError(read);
            if (packet->stream_index == streamIndex_) {
                if (packet->pts != AV_NOPTS_VALUE && totalSeconds_ > 0)
                    report(packet->pts * av_q2d(input_->streams[streamIndex_]->time_base) / totalSeconds_);
                if (auto failed = decode(packet.get(), decoded.get()))
                    return failed;
            }
            av_packet_unref(packet.get());
        }
        if (auto failed = decode(nullptr, decoded.get()))
            return failed;
        if (auto failed = resample(nullptr))
            return failed;
        if (auto failed = encodeBuffered(true))
            return failed;
        return encode(nullptr);
    }

    // Each frame is unreferenced right after resampling, before the result is checked, so `frame`
    // is clean for the next receive. AVERROR_EOF from sending is tolerated because the flush sends
    // a null packet to a decoder that may already be drained.
    std::optional<QString> decode(const AVPacket* packet, AVFrame* frame)
    {
        const int sent = avcodec_send_packet(decoder_.get(), packet);
        // A damaged packet is skipped, as players do; the rest of the file still converts.
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF)
            return avError(sent);
        while (true) {
            const int received = avcodec_receive_frame(decoder_.get(), frame);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return std::nullopt;
            if (received == AVERROR_INVALIDDATA)
                continue;
            if (received < 0)
                return avError(received);
            auto failed = resample(frame);
            av_frame_unref(frame);
            if (failed)
                return failed;
            if (auto encoded = encodeBuffered(false))
                return encoded;
        }
    }

    // Converts a decoded frame (or, with none, what the resampler still holds) into the FIFO.
    std::optional<QString> resample(const AVFrame* frame)
    {
        // An upper bound on what the resampler can output now. With no input frame it is the
        // amount still buffered, and 0 means nothing is left to flush.
        const int inSamples = frame ? frame->nb_samples : 0;
        const int capacity = swr_get_out_samples(resampler_.get(), inSamples);
        if (capacity <= 0)
            return std::nullopt;
        uint8_t** buffer = nullptr;
        if (const int code = av_samples_alloc_array_and_samples(&buffer, nullptr, encoder_->ch_layout.nb_channels, capacity,
                                                                encoder_->sample_fmt, 0);
            code < 0)
            return avError(code);
        const int converted = swr_convert(resampler_.get(), buffer, capacity,
                                          frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
        std::optional<QString> failed;
        if (converted < 0)
            failed = avError(converted);
        else if (converted > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(buffer), converted) < converted)
            failed = avError(AVERROR(ENOMEM));
        // `buffer[0]` holds all planes in one allocation, so it is freed first and the pointer
        // array after it.
        av_freep(&buffer[0]);
        av_freep(&buffer);
        return failed;
    }

    // Encodes whole encoder frames from the FIFO; at the end also the last, shorter one.
    std::optional<QString> encodeBuffered(bool atEnd)
    {
        // With a frame size of 1024 and 2500 samples buffered, two 1024-sample frames are encoded
        // and 452 samples wait. Only at the end are those 452 encoded as a short frame.
        const int frameSize = encoder_->frame_size;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (atEnd && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int samples = std::min(av_audio_fifo_size(fifo_.get()), frameSize);
            Frame frame(av_frame_alloc());
            if (!frame)
                return avError(AVERROR(ENOMEM));
            frame->nb_samples = samples;
            frame->format = encoder_->sample_fmt;
            frame->sample_rate = encoder_->sample_rate;
            if (const int code = av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout); code < 0)
                return avError(code);
            if (const int code = av_frame_get_buffer(frame.get(), 0); code < 0)
                return avError(code);
            if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), samples) < samples)
                return QStringLiteral("the sample buffer ran short");
            // The time base is 1/sample_rate, so a count of samples serves directly as the
            // timestamp.
            frame->pts = samplesEncoded_;
            samplesEncoded_ += samples;
            if (auto failed = encode(frame.get()))
                return failed;
        }
        return std::nullopt;
    }

    // A null frame puts the encoder into draining. Packets are received until it asks for more
    // input (EAGAIN) or is empty (EOF).
    std::optional<QString> encode(const AVFrame* frame)
    {
        if (const int code = avcodec_send_frame(encoder_.get(), frame); code < 0)
            return avError(code);
        Packet packet(av_packet_alloc());
        if (!packet)
            return avError(AVERROR(ENOMEM));
        while (true) {
            const int received = avcodec_receive_packet(encoder_.get(), packet.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return std::nullopt;
            if (received < 0)
                return avError(received);
            // The output has a single stream, index 0.
            packet->stream_index = 0;
            av_packet_rescale_ts(packet.get(), encoder_->time_base, output_->streams[0]->time_base);
            if (const int code = av_interleaved_write_frame(output_.get(), packet.get()); code < 0)
                return avError(code);
        }
    }

    // The fraction is clamped because a packet's time can run past an estimated duration or be
    // negative.
    void report(double fraction)
    {
        if (progress_)
            progress_(std::clamp(fraction, 0.0, 1.0));
    }

    QString source_;
    QString destination_;
    const std::function<void(double)>& progress_;
    Input input_;
    Output output_;
    Codec decoder_;
    Codec encoder_;
    Resampler resampler_;
    Fifo fifo_;
    // Set by `openDecoder`; the index of the audio stream whose packets are decoded.
    int streamIndex_ = -1;
    double totalSeconds_ = 0;
    // The samples handed to the encoder so far, which is also the next frame's timestamp.
    int64_t samplesEncoded_ = 0;
};

} // namespace

// Kept files: anything read by the "wav" demuxer, and MP4-family formats (their names contain
// "mp4") holding AAC or ALAC with no real video. Every other readable audio stays Other and is
// converted. An open failure wraps the library's text in a clear message.
std::optional<Probe> probe(const QString& path, QString* error)
{
    Input input = openInput(path, error);
    if (!input) {
        *error = QStringLiteral("not an audio file that can be read (%1)").arg(*error);
        return std::nullopt;
    }
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        *error = QStringLiteral("the file holds no audio");
        return std::nullopt;
    }
    const AVStream& stream = *input->streams[index];
    Probe result;
    result.duration = durationOf(*input, stream);
    const char* format = input->iformat->name;
    const AVCodecID codec = stream.codecpar->codec_id;
    if (std::strcmp(format, "wav") == 0)
        result.kind = Kind::Wav;
    else if (std::strstr(format, "mp4") && (codec == AV_CODEC_ID_AAC || codec == AV_CODEC_ID_ALAC) && !hasPicture(*input))
        result.kind = Kind::M4a;
    return result;
}

// The temporary Converter lives only for this call, which its reference to `progress` requires.
std::optional<QString> convertToM4a(const QString& source, const QString& destination,
                                    const std::function<void(double)>& progress)
{
    return Converter(source, destination, progress).run();
}

} // namespace AudioConversion
