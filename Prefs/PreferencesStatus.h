#pragma once

#include <QObject>
#include <QString>

namespace Platform {
class UserDefaults;
}

namespace Prefs {

// What the window tells the user about the preference store: a banner while changes cannot reach
// the disk (file unreadable, write failed, file read-only), and once a note that a damaged file
// was moved aside. Lives on the thread it was made on; the store's reports reach it there.
class PreferencesStatus : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString message READ message NOTIFY messageChanged)
    Q_PROPERTY(QString notice READ notice NOTIFY noticeChanged)

public:
    explicit PreferencesStatus(Platform::UserDefaults& store, QObject* parent = nullptr);
    ~PreferencesStatus() override;

    // The banner's text; empty while everything is written.
    QString message() const { return message_; }
    // Told once: the damaged file that was moved aside, and where it is; empty once dismissed.
    QString notice() const { return notice_; }
    Q_INVOKABLE void dismissNotice();

    static QString unreadableText(const QString& reason);
    static QString unwritableText();
    static QString readOnlyText();
    static QString movedAsideText(const QStringList& files);

signals:
    void messageChanged();
    void noticeChanged();

private:
    void update();

    Platform::UserDefaults& store_;
    QString message_;
    QString notice_;
};

} // namespace Prefs
