/*
 * Owns the thread the bus object lives on and relays that object's signals to this object's
 * thread. Calls going the other way are queued onto that thread through invokeMethod. setState
 * keeps its own copy of the state, so only real changes cross threads.
 */
#include "Platform/Desktop/MprisService.h"

#include "Platform/Desktop/MprisBusObject.h"

namespace Platform {

MprisService::MprisService(QString name, QString identity, QString desktopEntry, BusProvider bus, QObject* parent)
    : QObject(parent)
{
    thread_.setObjectName(QStringLiteral("media controls"));
    auto* object = new MprisBusObject(std::move(name), std::move(identity), std::move(desktopEntry), std::move(bus));
    // After the move, the object's methods must run only on thread_. That is why every later call
    // is queued with object_ as its context.
    object->moveToThread(&thread_);
    // When the thread finishes, the object is deleted on it, and its destructor takes it off the
    // bus.
    connect(&thread_, &QThread::finished, object, &QObject::deleteLater);
    object_ = object;
    // Requests from the bus come over to this thread.
    connect(object, &MprisBusObject::registered, this, &MprisService::registered);
    connect(object, &MprisBusObject::playRequested, this, &MprisService::playRequested);
    connect(object, &MprisBusObject::pauseRequested, this, &MprisService::pauseRequested);
    connect(object, &MprisBusObject::playPauseRequested, this, &MprisService::playPauseRequested);
    connect(object, &MprisBusObject::stopRequested, this, &MprisService::stopRequested);
    connect(object, &MprisBusObject::seekRequested, this, &MprisService::seekRequested);
    connect(object, &MprisBusObject::setPositionRequested, this, &MprisService::setPositionRequested);
    connect(object, &MprisBusObject::raiseRequested, this, &MprisService::raiseRequested);
    connect(object, &MprisBusObject::quitRequested, this, &MprisService::quitRequested);
}

MprisService::~MprisService()
{
    // The object leaves the bus as it goes, on its own thread.
    thread_.quit();
    thread_.wait();
    // A thread that never started is not finished, so its object was never handed to deleteLater
    // and is deleted here.
    if (object_ && !thread_.isFinished())
        delete object_.data();
}

void MprisService::start()
{
    // A second start does nothing. The connect is queued, so it runs on the thread just started.
    if (thread_.isRunning())
        return;
    thread_.start();
    QMetaObject::invokeMethod(object_, [object = object_.data()] { object->connectToBus(); });
}

void MprisService::setState(const MediaPlayerState& state)
{
    // An equal state, position included, is not sent. The copy kept here is what later calls
    // compare against.
    if (state == state_)
        return;
    state_ = state;
    if (object_)
        QMetaObject::invokeMethod(object_, [object = object_.data(), state] { object->applyState(state); });
}

void MprisService::announceSeek(double position)
{
    // The kept copy takes the new position, so a later setState with the same position compares
    // equal and is skipped.
    state_.position = position;
    if (object_)
        QMetaObject::invokeMethod(object_, [object = object_.data(), position] { object->sendSeeked(position); });
}

} // namespace Platform
