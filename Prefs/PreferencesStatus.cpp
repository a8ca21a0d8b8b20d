/*
 * Turns the store's status into two strings for the window. The banner message is recomputed from
 * the store's status on each report. The notice about damaged files moved aside is taken from the
 * store once, at construction. The store's listener may fire on any thread, so it only queues
 * update() back onto this object's thread.
 */
#include "Prefs/PreferencesStatus.h"

#include "Platform/Preferences/UserDefaults.h"

#include <QMetaObject>
#include <QPointer>

namespace Prefs {

PreferencesStatus::PreferencesStatus(Platform::UserDefaults& store, QObject* parent) : QObject(parent), store_(store)
{
    // The guarded pointer makes a report that arrives after destruction, or that was queued just
    // before it, do nothing instead of touching a dead object.
    QPointer<PreferencesStatus> self(this);
    store_.setStatusListener([self] {
        if (self)
            QMetaObject::invokeMethod(self.data(), [self] {
                if (self)
                    self->update();
            }, Qt::QueuedConnection);
    });
    // Sets the banner once before any report arrives.
    update();
    if (const QStringList moved = store_.takeMovedAsideFiles(); !moved.isEmpty())
        notice_ = movedAsideText(moved);
}

// Removing the listener means later store reports no longer reach this object.
PreferencesStatus::~PreferencesStatus() { store_.setStatusListener({}); }

void PreferencesStatus::dismissNotice()
{
    if (notice_.isEmpty())
        return;
    notice_.clear();
    emit noticeChanged();
}

QString PreferencesStatus::unreadableText(const QString& reason)
{
    return tr("설정 파일을 읽을 수 없습니다 (%1). 읽을 수 있을 때까지 변경 사항은 저장되지 않습니다.").arg(reason);
}

QString PreferencesStatus::unwritableText()
{
    return tr("변경 사항을 저장하지 못했습니다. 저장 공간을 확인해주세요.");
}

QString PreferencesStatus::readOnlyText()
{
    return tr("설정 파일이 읽기 전용이어서 변경 사항을 저장할 수 없습니다.");
}

QString PreferencesStatus::movedAsideText(const QStringList& files)
{
    return tr("설정 파일이 손상되어 기본 설정으로 시작했습니다. 손상된 파일은 %1 에 보관되어 있습니다.")
        .arg(files.join(QStringLiteral(", ")));
}

void PreferencesStatus::update()
{
    const Platform::UserDefaults::Status status = store_.status();
    QString message;
    // Only one cause is shown: unreadable outranks read-only, which outranks a failed write.
    if (!status.unreadable.isEmpty())
        message = unreadableText(status.unreadable);
    else if (!status.readOnly.isEmpty())
        message = readOnlyText();
    else if (!status.unwritable.isEmpty())
        message = unwritableText();
    // Equal text emits nothing, so repeated reports of the same state do not re-notify QML.
    if (message == message_)
        return;
    message_ = message;
    emit messageChanged();
}

} // namespace Prefs
