#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>

// The short introduction shown from the empty archive: two points revealed one after the other,
// a padlock that closes, and a looping video.
class GuideView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(GuideViewModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(bool showFirstTextAndIcon READ showFirstTextAndIcon NOTIFY changed)
    Q_PROPERTY(bool showSecondTextAndIcon READ showSecondTextAndIcon NOTIFY changed)
    Q_PROPERTY(bool isLocked READ isLocked NOTIFY changed)
    Q_PROPERTY(QString padlockSymbol READ padlockSymbol NOTIFY changed)
    Q_PROPERTY(QString padlockColor READ padlockColor NOTIFY changed)
    Q_PROPERTY(QUrl videoSource READ videoSource CONSTANT)

public:
    explicit GuideView(QObject* parent = nullptr);

    bool showFirstTextAndIcon() const { return showFirstTextAndIcon_; }
    bool showSecondTextAndIcon() const { return showSecondTextAndIcon_; }
    bool isLocked() const { return isLocked_; }
    QString padlockSymbol() const { return isLocked_ ? QStringLiteral("lock.fill") : QStringLiteral("lock.open.fill"); }
    QString padlockColor() const { return isLocked_ ? QStringLiteral("green") : QStringLiteral("gray"); }
    // The "welcome.mov" resource, or an empty address when it is missing.
    QUrl videoSource() const { return welcomeVideo(); }
    static QUrl welcomeVideo();

    // Starts the timed reveal; each appearance runs it once.
    Q_INVOKABLE void appear();

signals:
    void changed();

private:
    bool showFirstTextAndIcon_ = false;
    bool showSecondTextAndIcon_ = false;
    bool isLocked_ = false;
};
