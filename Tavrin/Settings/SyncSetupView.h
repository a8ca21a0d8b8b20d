#pragma once

#include "Tavrin/Settings/SyncthingStatus.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

// The page "다른 컴퓨터와 동기화": the archive folder's path with a copy button, what to share, and
// what the synchronizer running on this computer says about the folder (checked on a worker each
// time the page opens).
class SyncSetupView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SyncSetupViewModel)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool isShowing READ isShowing WRITE setShowing NOTIFY isShowingChanged)
    Q_PROPERTY(QString doneTitle READ doneTitle CONSTANT)
    Q_PROPERTY(QString folderLabel READ folderLabel CONSTANT)
    Q_PROPERTY(QString folderPath READ folderPath CONSTANT)
    Q_PROPERTY(QString copyTitle READ copyTitle NOTIFY copiedChanged)
    Q_PROPERTY(QString shareText READ shareText CONSTANT)
    Q_PROPERTY(QString statusText READ statusText NOTIFY statusChanged)

public:
    explicit SyncSetupView(QObject* parent = nullptr);
    ~SyncSetupView() override;

    static QString title() { return tr("다른 컴퓨터와 동기화"); }
    static QString doneTitle() { return tr("완료"); }
    static QString folderLabel() { return tr("보관함 폴더"); }
    bool isShowing() const { return isShowing_; }
    void setShowing(bool showing);
    QString folderPath() const { return folderPath_; }
    QString copyTitle() const;
    static QString shareText();
    QString statusText() const { return statusText_; }
    // The sentence for what the synchronizer answered.
    static QString statusText(const SyncthingStatus::Sharing& sharing);

    Q_INVOKABLE void open();
    Q_INVOKABLE void copyPath();
    Q_INVOKABLE void refresh();

signals:
    void isShowingChanged();
    void copiedChanged();
    void statusChanged();

private:
    void setStatusText(const QString& text);

    bool isShowing_ = false;
    bool copied_ = false;
    QString folderPath_;
    QString statusText_;
    int queries_ = 0;
};
