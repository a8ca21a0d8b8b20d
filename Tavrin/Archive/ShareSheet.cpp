#include "Tavrin/Archive/ShareSheet.h"

#include <QDesktopServices>

#include <QClipboard>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>

#include <filesystem>

ShareSheet::ShareSheet(QVariantList activityItems, QObject* parent)
    : QObject(parent), activityItems_(std::move(activityItems))
{
}

QUrl ShareSheet::fileUrl() const
{
    for (const QVariant& item : activityItems_)
        if (item.typeId() == QMetaType::QUrl)
            return item.toUrl();
    return {};
}

QString ShareSheet::text() const
{
    for (const QVariant& item : activityItems_)
        if (item.typeId() == QMetaType::QString)
            return item.toString();
    return {};
}

void ShareSheet::setStatus(const QString& status)
{
    status_ = status;
    emit statusChanged();
}

QUrl ShareSheet::suggestedSaveLocation() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    return QUrl::fromLocalFile(folder + "/" + fileName());
}

bool ShareSheet::saveCopyTo(const QUrl& destination)
{
    if (!destination.isLocalFile()) {
        setStatus(QStringLiteral("저장할 수 없는 위치입니다."));
        return false;
    }
    std::error_code error;
    std::filesystem::copy_file(QFile::encodeName(fileUrl().toLocalFile()).constData(),
                               QFile::encodeName(destination.toLocalFile()).constData(),
                               std::filesystem::copy_options::overwrite_existing, error);
    if (error) {
        setStatus(QStringLiteral("저장하지 못했습니다: ") + QString::fromLocal8Bit(error.message().c_str()));
        return false;
    }
    setStatus(QStringLiteral("저장했습니다: ") + destination.toLocalFile());
    return true;
}

void ShareSheet::showInFileManager()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(fileUrl().toLocalFile()).absolutePath()));
}

void ShareSheet::copyToClipboard()
{
    auto* data = new QMimeData;
    data->setUrls({fileUrl()});
    data->setText(text());
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + fileUrl().toEncoded());
    QGuiApplication::clipboard()->setMimeData(data);
    setStatus(QStringLiteral("클립보드에 복사했습니다."));
}
