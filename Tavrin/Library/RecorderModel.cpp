#include "Tavrin/Library/RecorderModel.h"

#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/RecordingNaming.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Desktop/UserNotificationCenter.h"

#include <QDir>
#include <QFile>
#include <QPointer>

#include <cerrno>
#include <cstring>
#include <unistd.h>

using Platform::consoleLine;

namespace {

const QString fileNameMapKey = QStringLiteral("fileNameToUUID");
const QString memosKey = QStringLiteral("memos");

Platform::UserDefaults& defaults() { return Platform::UserDefaults::standard(); }
Platform::Scheduler& scheduler() { return Platform::Scheduler::current(); }

// The stored map when every value is text; none otherwise.
std::optional<QVariantMap> textDictionary(const QString& key)
{
    auto stored = defaults().dictionaryForKey(key);
    if (!stored)
        return std::nullopt;
    for (const QVariant& value : *stored)
        if (value.typeId() != QMetaType::QString)
            return std::nullopt;
    return stored;
}

QUuid parseUuid(const QString& text)
{
    const QUuid id = QUuid::fromString(text);
    return id;
}

std::optional<QString> removeFile(const QString& path)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0)
        return std::nullopt;
    return QStringLiteral("\"%1\" couldn't be removed: %2").arg(QFileInfo(path).fileName(),
                                                                QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

RecorderModel::RecorderModel(Platform::WatchSession* session, QObject* parent) : QObject(parent), session_(session)
{
    if (session_) {
        session_->setDelegate(this);
        session_->activate();
    }
    readFileNameMap();
    loadRecordings();
    loadMemos();
}

RecorderModel::~RecorderModel()
{
    if (session_)
        session_->clearDelegate(this);
    stopTimer();
}

void RecorderModel::readFileNameMap()
{
    const auto stored = textDictionary(fileNameMapKey);
    if (!stored)
        return;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const QUuid id = parseUuid(it.value().toString());
        if (!id.isNull())
            fileNameToUUID_[it.key()] = id;
    }
}

void RecorderModel::loadRecordings()
{
    const auto container = RecordingIntake::containerPath();
    if (!container)
        return;
    const auto listing = RecordingIntake::listRecordingFiles(*container);
    if (const auto* error = std::get_if<QString>(&listing)) {
        consoleLine("Error loading recordings: " + *error);
        return;
    }
    QList<Recording> loaded;
    for (const QString& name : std::get<QStringList>(listing)) {
        auto [entry, added] = fileNameToUUID_.try_emplace(name, QUuid());
        if (added)
            entry->second = QUuid::createUuid();
        loaded.append({entry->second, QUrl::fromLocalFile(*container + "/" + name)});
    }
    recordings_ = loaded;
    emit recordingsChanged();
    saveFileNameToUUID();

    for (const Recording& recording : std::as_const(recordings_)) {
        QString error;
        if (const auto seconds = Platform::AudioPlayer::measureDuration(recording.path(), &error))
            recordingDurations_.insert(recording.url, *seconds);
        else
            consoleLine("Error getting recording duration: " + error);
    }
    emit recordingDurationsChanged();
}

void RecorderModel::saveFileNameToUUID()
{
    QVariantMap stored;
    for (const auto& [name, id] : fileNameToUUID_)
        stored.insert(name, uuidText(id));
    defaults().setObject(stored, fileNameMapKey);
}

void RecorderModel::loadMemos()
{
    const auto stored = textDictionary(memosKey);
    if (!stored)
        return;
    QHash<QUuid, QString> loaded;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        const QUuid id = parseUuid(it.key());
        if (!id.isNull())
            loaded.insert(id, it.value().toString());
    }
    memos_ = loaded;
    emit memosChanged();
}

void RecorderModel::saveMemos()
{
    QVariantMap stored;
    for (auto it = memos_.cbegin(); it != memos_.cend(); ++it)
        stored.insert(uuidText(it.key()), it.value());
    defaults().setObject(stored, memosKey);
}

void RecorderModel::setMemo(const QUuid& id, const QString& text)
{
    memos_.insert(id, text);
    emit memosChanged();
    saveMemos();
}

void RecorderModel::removeFromList(int position)
{
    const QUrl url = recordings_.at(position).url;
    recordings_.removeAt(position);
    emit recordingsChanged();
    recordingDurations_.remove(url);
    emit recordingDurationsChanged();
}

void RecorderModel::deleteRecording(int position)
{
    if (position < 0 || position >= recordings_.size())
        return;
    if (const auto error = removeFile(recordings_.at(position).path())) {
        consoleLine("Error deleting recording: " + *error);
        return;
    }
    removeFromList(position);
}

void RecorderModel::deleteRecordingAtURL(const QUrl& url)
{
    const auto found = std::find_if(recordings_.cbegin(), recordings_.cend(),
                                    [&](const Recording& recording) { return recording.url == url; });
    if (found == recordings_.cend())
        return;
    const Recording recording = *found;
    if (const auto error = removeFile(url.toLocalFile())) {
        consoleLine("Error deleting recording: " + *error);
        return;
    }
    removeFromList(static_cast<int>(found - recordings_.cbegin()));
    fileNameToUUID_.erase(recording.fileName());
    saveFileNameToUUID();
    memos_.remove(recording.id);
    emit memosChanged();
    saveMemos();
}

void RecorderModel::setPlaying(bool playing)
{
    if (isPlaying_ == playing)
        return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void RecorderModel::setCurrentTime(double seconds)
{
    currentTime_ = seconds;
    emit currentTimeChanged();
}

void RecorderModel::setDuration(double seconds)
{
    duration_ = seconds;
    emit durationChanged();
}

void RecorderModel::togglePlayback(const QUrl& url)
{
    if (audioPlayer_ && audioPlayer_->isPlaying()) {
        audioPlayer_->stop();
        setPlaying(false);
        stopTimer();
        return;
    }
    QString error;
    auto player = Platform::AudioPlayer::open(url.toLocalFile(), &error);
    if (!player) {
        consoleLine("Error playing recording: " + error);
        return;
    }
    audioPlayer_ = std::move(player);
    playerURL_ = url;
    setDuration(audioPlayer_->duration());
    setCurrentTime(0);
    audioPlayer_->play();
    setPlaying(true);
    startTimer();
}

void RecorderModel::stopTimer()
{
    if (timer_)
        timer_->invalidate();
    timer_.reset();
}

void RecorderModel::startTimer()
{
    stopTimer();
    QPointer<RecorderModel> self(this);
    timer_ = scheduler().scheduleRepeating(0.1, [self] {
        if (!self || !self->audioPlayer_)
            return;
        self->setCurrentTime(self->audioPlayer_->currentTime());
        if (!self->audioPlayer_->isPlaying())
            self->stopTimer();
    });
}

void RecorderModel::sessionDidDeactivate()
{
    if (session_)
        session_->activate();
}

std::optional<QString> RecorderModel::didReceiveFile(const QString& temporaryFile, const QVariantMap& metadata)
{
    const auto container = RecordingIntake::containerPath();
    if (!container)
        return QStringLiteral("the archive folder is not available");
    const QString fileName = RecordingIntake::fileNameFromMetadata(metadata);
    auto error = RecordingIntake::fileNameProblem(fileName);
    if (!error)
        error = RecordingIntake::moveWithoutReplacing(temporaryFile, *container, fileName);
    if (error) {
        consoleLine("Error receiving file: " + *error);
        return error;
    }
    const QUrl url = QUrl::fromLocalFile(*container + "/" + fileName);
    QPointer<RecorderModel> self(this);
    scheduler().mainAsync([self, url, fileName] {
        if (self)
            self->appendReceived(url, fileName);
    });
    return std::nullopt;
}

void RecorderModel::appendReceived(const QUrl& url, const QString& fileName)
{
    recordings_.append({QUuid::createUuid(), url});
    emit recordingsChanged();
    if (defaults().boolForKey(QStringLiteral("noti_status")))
        sendNotification(fileName);
    loadRecordings();
}

void RecorderModel::sendNotification(const QString& fileName)
{
    consoleLine(QStringLiteral("sendNotification start"));
    Platform::NotificationRequest request;
    request.identifier = uuidText(QUuid::createUuid());
    request.content.title = QStringLiteral("[Tavrin] 파일 수신 완료");
    request.content.body = QStringLiteral("애플워치로부터 ") + RecordingNaming::receiptNumber(fileName) +
                           QStringLiteral("번 녹음파일을 정상적으로 수신하였습니다.");
    request.content.defaultSound = true;
    Platform::UserNotificationCenter::current().add(request, [](std::optional<QString> error) {
        if (error)
            consoleLine(QStringLiteral("알림 전송 오류: ") + *error);
        else
            consoleLine(QStringLiteral("알림 전송 성공"));
    });
}
