/*
 * Plays one file through a GStreamer playbin with a scaletempo filter. The pipeline is built on
 * play() and torn down at end of stream, on error or by releaseOutput(). While stopped, the
 * position is position_. While playing, it is a pending or running seek target, or else the
 * pipeline's own position. A seek asked for before preroll waits in pendingSeek_ and is issued
 * when ASYNC_DONE arrives. Bus messages are passed to receiver_'s thread with a generation number,
 * and releasePipeline() raises that number so messages from an old pipeline are ignored.
 */
#include "Platform/Audio/GstAudioPlayer.h"

#include "Platform/Time/Scheduler.h"

#include <QUrl>

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Platform {

namespace {

bool initialised(QString* error)
{
    // gst_init_check runs only once; its failure text is kept so every later call reports the same
    // error.
    static const QString failure = [] {
        GError* gerror = nullptr;
        if (gst_init_check(nullptr, nullptr, &gerror))
            return QString();
        const QString text = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("GStreamer did not start");
        g_clear_error(&gerror);
        return text;
    }();
    if (!failure.isEmpty() && error)
        *error = failure;
    return failure.isEmpty();
}

// For example, 1.5 seconds gives 1,500,000,000 nanoseconds.
gint64 nanoseconds(double seconds) { return static_cast<gint64>(std::llround(seconds * GST_SECOND)); }

using MessageRef = std::shared_ptr<GstMessage>;

// The one reference the caller holds becomes an ordinary one, whether it came floating or not
// (sinking a reference that is not floating adds one that is never dropped).
template <typename T>
T* owned(T* object)
{
    if (object && g_object_is_floating(object))
        gst_object_ref_sink(object);
    return object;
}

} // namespace

// What the bus handler needs; fixed while the pipeline lives.
struct GstAudioPlayer::BusTarget {
    // Queued calls run in receiver_'s context, and receiver_ is owned by the player, so they are
    // dropped with it.
    GstAudioPlayer* player;
    // The generation current when the pipeline was made; onMessage runs only while it still
    // matches.
    unsigned generation;
};

namespace {

} // namespace

GstAudioPlayer::GstAudioPlayer(QString path, double duration)
    : path_(std::move(path)), duration_(duration), receiver_(std::make_unique<QObject>())
{
}

GstAudioPlayer::~GstAudioPlayer()
{
    releasePipeline();
    // The pipeline goes first so it drops its references to the sink before this one is released.
    if (audioSink_)
        gst_object_unref(audioSink_);
}

void GstAudioPlayer::setAudioSink(GstElement* sink)
{
    if (audioSink_)
        gst_object_unref(audioSink_);
    // A floating sink becomes an ordinary reference held here across pipelines.
    audioSink_ = owned(sink);
}

double GstAudioPlayer::currentTime() const
{
    if (!playing_)
        return position_;
    // While a seek is pending or running, the target is reported, because a query would still give
    // the old position.
    if (pendingSeek_)
        return *pendingSeek_;
    if (seeking_)
        return *seeking_;
    if (const auto position = queriedPosition())
        lastPosition_ = clamped(*position);
    return lastPosition_;
}

void GstAudioPlayer::setCurrentTime(double seconds)
{
    const double target = clamped(seconds);
    // Stored even while playing, so a later stop or play starts from it.
    position_ = target;
    if (playing_)
        seekTo(target);
}

bool GstAudioPlayer::play()
{
    if (playing_)
        return true;
    // After end of stream position_ equals duration_, so the next play starts at 0.
    if (position_ >= duration_)
        position_ = 0; // played to the end before: start over
    if (!pipeline_) {
        QString error;
        if (!createPipeline(&error)) {
            std::fprintf(stderr, "Audio output failed for %s: %s\n", qPrintable(path_), qPrintable(error));
            return false;
        }
    }
    playing_ = true;
    lastPosition_ = position_;
    // A prerolled pipeline may already sit at position_; it is sought only if it is more than 1 ms
    // away or the segment rate differs.
    const std::optional<double> at = prerolled_ ? queriedPosition() : std::nullopt;
    if (!prerolled_ || !at || std::abs(*at - position_) > 0.001 || segmentRate_ != rate_)
        seekTo(position_);
    // Before preroll, the ASYNC_DONE handler switches to PLAYING instead.
    if (prerolled_)
        gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    return true;
}

void GstAudioPlayer::stop()
{
    if (!playing_)
        return;
    // Read before playing_ is cleared, so the live position is taken from the pipeline.
    position_ = currentTime();
    pendingSeek_.reset();
    playing_ = false;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED); // keeps the position
}

void GstAudioPlayer::releaseOutput()
{
    stop();
    releasePipeline();
}

void GstAudioPlayer::setPlaybackRate(double rate)
{
    rate_ = saneRate(rate);
    // A new rate takes effect only through a seek, made here at the current position.
    if (playing_ && rate_ != segmentRate_)
        seekTo(currentTime());
}

void GstAudioPlayer::prepare()
{
    // The first start of the library reads (and may rebuild) its plugin registry: seconds, once.
    Scheduler::current().background([] { initialised(nullptr); });
}

bool GstAudioPlayer::createPipeline(QString* error)
{
    if (!initialised(error))
        return false;
    GstElement* playbin = owned(gst_element_factory_make("playbin", nullptr));
    GstElement* tempo = owned(gst_element_factory_make("scaletempo", nullptr));
    // A given sink gets an extra reference, because audioSink_ keeps its own for later pipelines.
    GstElement* sink = audioSink_ ? GST_ELEMENT(gst_object_ref(audioSink_))
                                  : owned(gst_element_factory_make("autoaudiosink", nullptr));
    if (!playbin || !tempo || !sink) {
        *error = QStringLiteral("missing GStreamer element: %1")
                     .arg(!playbin ? "playbin" : !tempo ? "scaletempo" : "autoaudiosink");
        for (GstElement* element : {playbin, tempo, sink})
            if (element)
                gst_object_unref(element);
        return false;
    }
    const QByteArray uri = QUrl::fromLocalFile(path_).toEncoded();
    // Audio only: no video or subtitle chains even when the file carries such streams.
    const int audioOnly = 1 << 1;
    g_object_set(playbin, "uri", uri.constData(), "audio-filter", tempo, "audio-sink", sink, "flags", audioOnly,
                 nullptr);
    // The playbin holds its own references to the filter and the sink.
    gst_object_unref(tempo);
    gst_object_unref(sink);
    pipeline_ = playbin;
    // A fresh pipeline starts unprerolled with the default segment rate, so play() seeks it once
    // preroll ends.
    prerolled_ = false;
    segmentRate_ = 1.0;

    // Runs on whichever thread posts; the message is handled on the receiver's thread.
    GstBus* bus = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(
        bus,
        [](GstBus*, GstMessage* message, gpointer data) -> GstBusSyncReply {
            switch (GST_MESSAGE_TYPE(message)) {
            case GST_MESSAGE_EOS:
            case GST_MESSAGE_ERROR:
            case GST_MESSAGE_ASYNC_DONE: {
                // The target is copied out now, so the queued call never reads data that the
                // destroy notify may free.
                const BusTarget target = *static_cast<const BusTarget*>(data);
                // The shared pointer keeps the message alive until the queued call has run.
                MessageRef held(gst_message_ref(message), gst_message_unref);
                QMetaObject::invokeMethod(
                    target.player->receiver_.get(),
                    [target, held] {
                        // A message from a pipeline released since it was posted is ignored.
                        if (target.generation == target.player->generation_)
                            target.player->onMessage(held.get());
                    },
                    Qt::QueuedConnection);
                break;
            }
            default:
                break;
            }
            // A dropped message is the handler's to release; each holds its source (the pipeline
            // or one of its elements), so a kept one keeps the whole pipeline and its bus alive.
            gst_message_unref(message);
            // Nothing reaches the bus queue, so no messages pile up on it.
            return GST_BUS_DROP;
        },
        new BusTarget{this, ++generation_}, [](gpointer data) { delete static_cast<BusTarget*>(data); });
    gst_object_unref(bus);

    // Pausing starts preroll asynchronously; its end arrives as ASYNC_DONE.
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) {
        releasePipeline();
        *error = QStringLiteral("the pipeline does not start");
        return false;
    }
    return true;
}

void GstAudioPlayer::releasePipeline()
{
    if (!pipeline_)
        return;
    // The pipeline is stopped before the handler is removed, so no streaming thread is left
    // posting.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(pipeline_);
    // Replacing the handler frees the old BusTarget through its destroy notify.
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    prerolled_ = false;
    pendingSeek_.reset();
    seeking_.reset();
    ++generation_; // messages already on their way belong to the old pipeline
}

void GstAudioPlayer::seekTo(double seconds)
{
    // Until preroll ends, only the latest target is kept.
    if (!prerolled_) {
        pendingSeek_ = seconds;
        return;
    }
    pendingSeek_.reset();
    const auto flags = static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE);
    if (!gst_element_seek(pipeline_, rate_, GST_FORMAT_TIME, flags, GST_SEEK_TYPE_SET, nanoseconds(seconds),
                          GST_SEEK_TYPE_NONE, GST_CLOCK_TIME_NONE))
        return;
    segmentRate_ = rate_;
    seeking_ = seconds;
}

std::optional<double> GstAudioPlayer::queriedPosition() const
{
    gint64 position = 0;
    // A missing pipeline, a failed query or a negative position all mean unknown.
    if (!pipeline_ || !gst_element_query_position(pipeline_, GST_FORMAT_TIME, &position) || position < 0)
        return std::nullopt;
    return static_cast<double>(position) / GST_SECOND;
}

void GstAudioPlayer::onMessage(GstMessage* message)
{
    switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
        // ASYNC_DONE ends both the first preroll and any flushing seek.
        prerolled_ = true;
        seeking_.reset();
        if (pendingSeek_)
            seekTo(*pendingSeek_);
        if (playing_)
            gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        break;
    case GST_MESSAGE_EOS:
        // An end of stream that arrives after stop() is ignored.
        if (!playing_)
            break;
        playing_ = false;
        position_ = duration_;
        releasePipeline(); // played out: the next play() starts afresh
        break;
    case GST_MESSAGE_ERROR: {
        GError* gerror = nullptr;
        gst_message_parse_error(message, &gerror, nullptr);
        const QString text = gerror ? QString::fromUtf8(gerror->message) : QStringLiteral("unknown error");
        g_clear_error(&gerror);
        // Taken before playing_ is cleared, so the live position is kept.
        if (playing_)
            position_ = currentTime();
        playing_ = false;
        std::fprintf(stderr, "Audio output failed for %s: %s\n", qPrintable(path_), qPrintable(text));
        releasePipeline(); // the next play() starts afresh
        break;
    }
    default:
        break;
    }
}

double GstAudioPlayer::clamped(double seconds) const
{
    // NaN or infinite input gives 0; other values are kept between 0 and the duration.
    if (!std::isfinite(seconds))
        return 0;
    return std::clamp(seconds, 0.0, duration_);
}

} // namespace Platform
