#include "Tavrin/Library/ContainerListing.h"

#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Library/SyncthingFiles.h"

#include "Platform/Audio/AudioFileProbe.h"

#include <QFile>
#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ContainerListing {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { ::closedir(directory); }
};

QString errorText(int code) { return QString::fromLocal8Bit(std::strerror(code)); }

} // namespace

Result list(const QString& container)
{
    std::unique_ptr<DIR, DirectoryCloser> directory(::opendir(QFile::encodeName(container).constData()));
    if (!directory)
        return errorText(errno);
    const int fd = ::dirfd(directory.get());
    Listing files;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(directory.get());
        if (!entry) {
            // The end of the folder, or a failed read: a partial listing is never passed on.
            if (errno != 0)
                return errorText(errno);
            break;
        }
        if (entry->d_type == DT_DIR)
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!RecordingIntake::isRecordingFileName(name) || SyncthingFiles::isOwnEntry(name))
            continue;
        if (entry->d_type != DT_REG) {
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
                continue; // a link to a folder, or a file system that does not give entry types
        }
        files.push_back({name});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name > b.name; });
    return files;
}

Durations measure(const QString& container, const Listing& listing, Platform::AudioDurationCache& cache,
                  const std::atomic_bool* cancelled)
{
    Durations result;
    result.seconds.resize(listing.size());
    // Files are opened by name in the open folder: no path walk per file.
    const int folder = ::open(QFile::encodeName(container).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const auto closeFolder = qScopeGuard([folder] {
        if (folder >= 0)
            ::close(folder);
    });
    result.identities.resize(listing.size());
    // With nothing remembered (a first start), a file is looked at only when it is opened.
    const bool mayKnow = cache.size() > 0;
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const File& file = listing[i];
        if (mayKnow && folder >= 0) {
            result.identities[i] = Platform::FileIdentity::at(folder, QFile::encodeName(file.name).constData());
            if (result.identities[i]) {
                if (const auto seconds = cache.lookup(*result.identities[i])) {
                    result.seconds[i] = seconds;
                    continue;
                }
            }
        }
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        QString error;
        const auto seconds = folder >= 0
            ? Platform::AudioFileProbe::quickDurationAt(container, folder, file.name, &error, &result.identities[i])
            : Platform::AudioFileProbe::quickDuration(container + QLatin1Char('/') + file.name, &error);
        if (!seconds) {
            result.errors.append(error);
            result.failed.push_back(i);
            continue;
        }
        result.seconds[i] = seconds;
        // Remembered under what the file was when it was opened: a later change gives it another identity.
        if (result.identities[i])
            cache.remember(*result.identities[i], *seconds);
    }
    return result;
}

} // namespace ContainerListing
