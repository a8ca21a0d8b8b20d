#include "Platform/Audio/SoundServerVolume.h"

#include "Platform/Time/Scheduler.h"

#include <QCoreApplication>
#include <QPointer>

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>

#include <algorithm>

namespace Platform {

namespace {

float stored(std::optional<float> volume) { return volume ? std::clamp(*volume, 0.0f, 1.0f) : -1.0f; }

} // namespace

// The library's main loop and the one context of the current attempt. Everything below runs on
// the library's thread, or on the main thread with the loop's lock held.
struct SoundServerVolume::Link {
    explicit Link(SoundServerVolume* owner) : owner(owner) {}
    ~Link()
    {
        if (!loop)
            return;
        pa_threaded_mainloop_lock(loop);
        dropContext();
        pa_threaded_mainloop_unlock(loop);
        pa_threaded_mainloop_stop(loop);
        pa_threaded_mainloop_free(loop);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool startLoop()
    {
        if (loop)
            return true;
        loop = pa_threaded_mainloop_new();
        if (!loop)
            return false;
        pa_threaded_mainloop_set_name(loop, "sound-volume");
        if (pa_threaded_mainloop_start(loop) < 0) {
            pa_threaded_mainloop_free(loop);
            loop = nullptr;
            return false;
        }
        return true;
    }

    // Lock held. A new context for `attempt`; false when it cannot even begin to connect.
    bool connect(quint64 forAttempt)
    {
        dropContext();
        attempt = forAttempt;
        QByteArray name = QCoreApplication::applicationName().toUtf8();
        if (name.isEmpty())
            name = "Tavrin";
        context = pa_context_new(pa_threaded_mainloop_get_api(loop), name.constData());
        if (!context)
            return false;
        pa_context_set_state_callback(context, &Link::onState, this);
        // Never spawns a server: without one the volume is simply unknown.
        if (pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            dropContext();
            return false;
        }
        return true;
    }

    // Lock held. Closes the socket of the current context at once; its operations are cancelled.
    void dropContext()
    {
        if (!context)
            return;
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_set_subscribe_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
        context = nullptr;
        reading = false;
        readAgain = false;
        found.reset();
    }

    void publish(std::optional<float> volume)
    {
        if (owner->volume_.exchange(stored(volume)) == stored(volume))
            return;
        QMetaObject::invokeMethod(owner, [owner = owner] { emit owner->volumeChanged(); }, Qt::QueuedConnection);
    }

    void read()
    {
        if (!context || pa_context_get_state(context) != PA_CONTEXT_READY)
            return;
        if (reading) {
            readAgain = true; // once more when this read is in, for the change it may have missed
            return;
        }
        reading = true;
        pa_operation* operation = pa_context_get_sink_info_by_name(context, "@DEFAULT_SINK@", &Link::onSink, this);
        if (!operation) {
            reading = false;
            publish(std::nullopt);
            return;
        }
        pa_operation_unref(operation);
    }

    static void onState(pa_context* context, void* data)
    {
        auto* link = static_cast<Link*>(data);
        if (context != link->context)
            return;
        SoundServerVolume* owner = link->owner;
        const quint64 attempt = link->attempt;
        switch (pa_context_get_state(context)) {
        case PA_CONTEXT_READY: {
            pa_context_set_subscribe_callback(context, &Link::onEvent, link);
            const auto mask = static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER);
            if (pa_operation* operation = pa_context_subscribe(context, mask, nullptr, nullptr))
                pa_operation_unref(operation);
            link->read();
            QMetaObject::invokeMethod(owner, [owner, attempt] { owner->onConnected(attempt); }, Qt::QueuedConnection);
            break;
        }
        case PA_CONTEXT_FAILED:
        case PA_CONTEXT_TERMINATED:
            link->publish(std::nullopt);
            QMetaObject::invokeMethod(owner, [owner, attempt] { owner->onLost(attempt); }, Qt::QueuedConnection);
            break;
        default:
            break;
        }
    }

    static void onEvent(pa_context* context, pa_subscription_event_type_t event, uint32_t, void* data)
    {
        auto* link = static_cast<Link*>(data);
        if (context != link->context)
            return;
        // A sink changed, came or went, or the server changed (a new default output).
        const auto facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
        if (facility == PA_SUBSCRIPTION_EVENT_SINK || facility == PA_SUBSCRIPTION_EVENT_SERVER)
            link->read();
    }

    static void onSink(pa_context* context, const pa_sink_info* info, int last, void* data)
    {
        auto* link = static_cast<Link*>(data);
        if (context != link->context)
            return;
        if (last == 0) {
            if (info) {
                const double loudest = static_cast<double>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM;
                link->found = info->mute ? 0.0f : static_cast<float>(std::min(loudest, 1.0));
            }
            return;
        }
        // The end of the answer, or an error such as no default output at all.
        const std::optional<float> volume = last > 0 ? link->found : std::nullopt;
        link->found.reset();
        link->reading = false;
        link->publish(volume);
        if (std::exchange(link->readAgain, false))
            link->read();
    }

    SoundServerVolume* owner;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    quint64 attempt = 0;
    bool reading = false;
    bool readAgain = false;
    std::optional<float> found;
};

SoundServerVolume::SoundServerVolume(QObject* parent) : QObject(parent) {}

SoundServerVolume::~SoundServerVolume() { stop(); }

void SoundServerVolume::start()
{
    if (isRunning())
        return;
    failures_ = 0;
    retryDelay_ = firstRetryDelay;
    link_ = std::make_unique<Link>(this);
    connectToServer();
}

void SoundServerVolume::stop()
{
    if (!isRunning())
        return;
    ++attempt_;
    link_.reset(); // joins the library's thread: no callback runs after this
    setState(State::Stopped);
    if (volume_.exchange(stored(std::nullopt)) != stored(std::nullopt))
        emit volumeChanged();
}

std::optional<float> SoundServerVolume::volume() const
{
    const float value = volume_.load();
    return value < 0 ? std::nullopt : std::optional<float>(value);
}

void SoundServerVolume::connectToServer()
{
    const quint64 attempt = ++attempt_;
    setState(State::Connecting);
    bool begun = link_->startLoop();
    if (begun) {
        pa_threaded_mainloop_lock(link_->loop);
        begun = link_->connect(attempt);
        pa_threaded_mainloop_unlock(link_->loop);
    }
    if (!begun)
        onLost(attempt);
}

void SoundServerVolume::onConnected(quint64 attempt)
{
    if (attempt != attempt_ || !isRunning())
        return;
    retryDelay_ = firstRetryDelay;
    setState(State::Connected);
}

void SoundServerVolume::onLost(quint64 attempt)
{
    // Once per attempt: a failure can be told both by the call and by the state it leaves.
    if (attempt != attempt_ || (state_ != State::Connecting && state_ != State::Connected))
        return;
    if (link_->loop) {
        // The failed context's socket goes now, not at the next attempt.
        pa_threaded_mainloop_lock(link_->loop);
        link_->dropContext();
        pa_threaded_mainloop_unlock(link_->loop);
    }
    if (volume_.exchange(stored(std::nullopt)) != stored(std::nullopt))
        emit volumeChanged();
    ++failures_;
    const double delay = retryDelay_;
    retryDelay_ = std::min(retryDelay_ * 2, maxRetryDelay);
    setState(State::Waiting);
    Scheduler::current().mainAsyncAfter(delay, [self = QPointer(this), attempt] {
        if (self && self->attempt_ == attempt && self->state_ == State::Waiting)
            self->connectToServer();
    });
}

void SoundServerVolume::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged();
}

} // namespace Platform
