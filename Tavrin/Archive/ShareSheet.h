#pragma once

#include "Platform/Desktop/FileChooserPortal.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUrl>
#include <QVariantList>
#include <QWindow>

#include <functional>

// The desktop's share sheet for an exported copy: save it to a chosen place, show it in the file
// manager, or copy it to the clipboard; the share text is offered beside the file. Each action
// reports its outcome in `status`; a failure says why.
class ShareSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ShareSheetModel)
    QML_UNCREATABLE("made by the app, not in QML")
    Q_PROPERTY(QVariantList activityItems READ activityItems CONSTANT)
    Q_PROPERTY(QUrl fileUrl READ fileUrl CONSTANT)
    Q_PROPERTY(QString fileName READ fileName CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool statusIsError READ statusIsError NOTIFY statusChanged)

public:
    ShareSheet(QVariantList activityItems, QObject* parent = nullptr);
    ShareSheet(QVariantList activityItems, std::nullptr_t applicationActivities, QObject* parent = nullptr)
        : ShareSheet(std::move(activityItems), parent)
    {
        (void)applicationActivities;
    }

    QVariantList activityItems() const { return activityItems_; }
    QUrl fileUrl() const;
    QString fileName() const { return fileUrl().fileName(); }
    QString text() const;
    QString status() const { return status_; }
    bool statusIsError() const { return statusIsError_; }

    // Copies the file to `destination` (a file address); false with a status text on failure.
    Q_INVOKABLE bool saveCopyTo(const QUrl& destination);
    // The file dialog could not be shown.
    Q_INVOKABLE void reportSaveDialogFailure(const QString& reason);
    Q_INVOKABLE void showInFileManager();
    // Puts a copy of its own on the clipboard: it lives until the clipboard changes owner or the
    // app quits, so pasting still works after this sheet has removed the export copy.
    Q_INVOKABLE void copyToClipboard();
    Q_INVOKABLE QUrl suggestedSaveLocation() const;
    // "파일로 저장": asks the desktop's file chooser (over `window`) where to save; the copy goes
    // where it says. Without one, fallbackDialogRequested() asks the app's own dialog instead.
    Q_INVOKABLE void chooseSaveLocation(QWindow* window);
    // The request that chooseSaveLocation() sends.
    Platform::FileChooserPortal::Request saveRequest(QWindow* window) const;

    // Where the request goes; the desktop's portal unless a test replaces it.
    using Chooser = std::function<void(const Platform::FileChooserPortal::Request&, QObject*,
                                       Platform::FileChooserPortal::Completion)>;
    Chooser chooser = &Platform::FileChooserPortal::saveFile;

signals:
    void statusChanged();
    // No desktop file chooser answered: the app's own dialog opens in `folder` with `location` chosen.
    void fallbackDialogRequested(const QUrl& folder, const QUrl& location);

private:
    void setStatus(const QString& status, bool isError = false);
    void putOnClipboard(const QString& copy);

    QVariantList activityItems_;
    QString status_;
    bool statusIsError_ = false;
    bool choosing_ = false;
};
