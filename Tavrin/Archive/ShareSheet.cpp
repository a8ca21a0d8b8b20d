/*
 * Carries out the share sheet's actions on one exported file. The file URL and the share text are
 * picked out of the activity items, and every action reports through setStatus, which sets the
 * text and the error flag together and emits statusChanged once. Saving goes through the
 * replaceable chooser, whose answer either copies the file with saveCopyTo, does nothing on
 * cancel, or asks QML for the app's own dialog when no portal answers. Copying to the clipboard
 * makes a separate copy on the scheduler's background worker and hands it back on the main thread,
 * where a ClipboardFile owns it.
 */
#include "Tavrin/Archive/ShareSheet.h"

#include "Tavrin/Archive/RecordingExport.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Desktop/DesktopServices.h"
#include "Platform/Time/Scheduler.h"

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>

#include <filesystem>

namespace {

// Clipboard content that owns its copy: the copy goes when the clipboard lets go of it.
class ClipboardFile final : public QMimeData {
public:
    explicit ClipboardFile(QString path) : path_(std::move(path)) {}
    // QClipboard::setMimeData takes ownership of this object, so this runs when the clipboard
    // replaces or deletes the data, and the copy on disk goes with it.
    ~ClipboardFile() override { RecordingExport::removeClipboardCopy(path_); }

private:
    QString path_;
};

} // namespace

ShareSheet::ShareSheet(QVariantList activityItems, QObject* parent)
    : QObject(parent), activityItems_(std::move(activityItems))
{
}

QUrl ShareSheet::fileUrl() const
{
    // The first QUrl among the items wins and later ones are ignored; with none the URL is empty,
    // so fileName() is empty too.
    for (const QVariant& item : activityItems_)
        if (item.typeId() == QMetaType::QUrl)
            return item.toUrl();
    return {};
}

QString ShareSheet::text() const
{
    // The first QString item is the share text; with none the text is an empty string.
    for (const QVariant& item : activityItems_)
        if (item.typeId() == QMetaType::QString)
            return item.toString();
    return {};
}

void ShareSheet::setStatus(const QString& status, bool isError)
{
    // Both fields change before the one signal, so QML reading status and statusIsError on
    // statusChanged sees a matching pair.
    status_ = status;
    statusIsError_ = isError;
    emit statusChanged();
}

QUrl ShareSheet::suggestedSaveLocation() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(folder + "/" + fileName());
}

Platform::FileChooserPortal::Request ShareSheet::saveRequest(QWindow* window) const
{
    Platform::FileChooserPortal::Request request;
    // Without a window the request carries no parent, so the chooser is not tied to any window.
    if (window)
        request.parentWindow = Platform::FileChooserPortal::windowHandle(window->winId(), QGuiApplication::platformName());
    request.title = tr("파일로 저장");
    request.suggestedName = fileName();
    // The folder is the suggested location without its file name.
    request.folder = QFileInfo(suggestedSaveLocation().toLocalFile()).path();
    // A filter for the file's own type comes first, so a .m4a file is offered as M4A; any other
    // suffix gets only the general audio filter appended below.
    const QString suffix = QFileInfo(fileName()).suffix().toLower();
    if (suffix == u"m4a")
        request.filters.append({tr("M4A 오디오"), {QStringLiteral("*.m4a")}, {QStringLiteral("audio/mp4")}});
    else if (suffix == u"wav")
        request.filters.append({tr("WAV 오디오"), {QStringLiteral("*.wav")}, {QStringLiteral("audio/x-wav")}});
    request.filters.append({tr("오디오 파일"), {QStringLiteral("*.m4a"), QStringLiteral("*.wav")},
                            {QStringLiteral("audio/mp4"), QStringLiteral("audio/x-wav")}});
    return request;
}

void ShareSheet::chooseSaveLocation(QWindow* window)
{
    // A second call while the chooser is open is dropped; choosing_ is cleared only when the
    // answer comes back.
    if (choosing_)
        return;
    choosing_ = true;
    const Platform::FileChooserPortal::Request request = saveRequest(window);
    // The answer may arrive after this sheet is deleted; the QPointer is null then and the
    // callback does nothing.
    QPointer<ShareSheet> self(this);
    chooser(request, this, [self](Platform::FileChooserPortal::Answer answer) {
        if (!self)
            return;
        self->choosing_ = false;
        switch (answer.outcome) {
        case Platform::FileChooserPortal::Outcome::Chosen:
            // Only the first chosen file is used; an empty list is treated like a cancel.
            if (!answer.files.isEmpty())
                self->saveCopyTo(answer.files.constFirst());
            return;
        case Platform::FileChooserPortal::Outcome::Cancelled:
            return;
        case Platform::FileChooserPortal::Outcome::Unavailable: {
            const QUrl location = self->suggestedSaveLocation();
            emit self->fallbackDialogRequested(location.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash), location);
            return;
        }
        }
    });
}

bool ShareSheet::saveCopyTo(const QUrl& destination)
{
    // Non-file URLs cannot be copied with std::filesystem, so they fail at once with an error
    // status.
    if (!destination.isLocalFile()) {
        setStatus(tr("저장할 수 없는 위치입니다."), true);
        return false;
    }
    std::error_code error;
    // encodeName turns both paths into the local 8-bit form the filesystem takes; a file already
    // at the destination is replaced, and a failure comes back in error instead of as an
    // exception.
    std::filesystem::copy_file(QFile::encodeName(fileUrl().toLocalFile()).constData(),
                               QFile::encodeName(destination.toLocalFile()).constData(),
                               std::filesystem::copy_options::overwrite_existing, error);
    // The system's own message is shown to the user inside the status text.
    if (error) {
        //: %1 is the system's reason.
        setStatus(tr("저장하지 못했습니다: %1").arg(QString::fromLocal8Bit(error.message().c_str())), true);
        return false;
    }
    //: %1 is the path of the saved file.
    setStatus(tr("저장했습니다: %1").arg(destination.toLocalFile()));
    return true;
}

void ShareSheet::reportSaveDialogFailure(const QString& reason)
{
    // The reason goes only to the console; the user sees a general message.
    Platform::consoleLine("Could not show the file dialog: " + reason);
    setStatus(tr("저장 창을 열 수 없습니다."), true);
}

void ShareSheet::showInFileManager()
{
    // The outcome arrives later in the callback: no error on success, an error text on failure.
    Platform::DesktopServices::showItemInFileManager(fileUrl().toLocalFile(), this, [this](std::optional<QString> error) {
        if (!error) {
            setStatus(tr("파일 관리자에서 열었습니다."));
            return;
        }
        Platform::consoleLine("Could not show the file in a file manager: " + *error);
        setStatus(tr("파일 관리자를 열 수 없습니다."), true);
    });
}

void ShareSheet::copyToClipboard()
{
    // The scheduler is captured by reference in the worker, so the same scheduler posts the result
    // back to the main thread.
    auto& scheduler = Platform::Scheduler::current();
    QPointer<ShareSheet> self(this);
    // The path is read here on the main thread; the worker only gets the copied string.
    const QString source = fileUrl().toLocalFile();
    scheduler.background([self, source, &scheduler] {
        const RecordingExport::ClipboardCopy copy = RecordingExport::makeClipboardCopy(source);
        scheduler.mainAsync([self, copy] {
            // No path means the copy failed: the error goes to the console and, while the sheet
            // still exists, into status.
            if (!copy.path) {
                Platform::consoleLine("Could not copy the file for the clipboard: " + copy.error);
                if (self)
                    self->setStatus(tr("클립보드에 복사하지 못했습니다."), true);
                return;
            }
            // The sheet is gone, so nothing would own the fresh copy; it is removed at once.
            if (!self) {
                RecordingExport::removeClipboardCopy(*copy.path);
                return;
            }
            self->putOnClipboard(*copy.path);
        });
    });
}

void ShareSheet::putOnClipboard(const QString& copy)
{
    const QUrl url = QUrl::fromLocalFile(copy);
    // Allocated bare because setMimeData below takes ownership; when the clipboard deletes it,
    // ClipboardFile's destructor removes the copy.
    auto* data = new ClipboardFile(copy);
    data->setUrls({url});
    data->setText(text());
    // File managers that read this format paste a copy of the file; the URL list and the plain
    // text serve other targets.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
    setStatus(tr("클립보드에 복사했습니다."));
}
