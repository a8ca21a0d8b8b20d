#include "Tavrin/Library/ContainerListing.h"

#include "Tavrin/Library/RecordingIntake.h"

#include "Platform/Audio/AudioFileProbe.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>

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
        if (!RecordingIntake::isRecordingFileName(name))
            continue;
        if (entry->d_type != DT_REG) {
            struct stat info {};
            if (::fstatat(fd, entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode))
                continue; // a link to a folder, or a file system that does not give entry types
        }
        files.push_back({name, Platform::FileIdentity::at(fd, entry->d_name)});
    }
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.name > b.name; });
    return files;
}

Durations measure(const QString& container, const Listing& listing, Platform::AudioDurationCache& cache,
                  const std::atomic_bool* cancelled)
{
    Durations result;
    result.seconds.resize(listing.size());
    for (std::size_t i = 0; i < listing.size(); ++i) {
        const File& file = listing[i];
        if (file.identity) {
            if (const auto seconds = cache.lookup(*file.identity)) {
                result.seconds[i] = seconds;
                continue;
            }
        }
        if (cancelled && cancelled->load(std::memory_order_relaxed))
            break;
        const QString path = container + QLatin1Char('/') + file.name;
        QString error;
        const auto seconds = Platform::AudioFileProbe::quickDuration(path, &error);
        if (!seconds) {
            result.errors.append(error);
            continue;
        }
        result.seconds[i] = seconds;
        // Only remember a length when the file did not change since it was listed.
        if (file.identity && Platform::FileIdentity::of(path) == file.identity)
            cache.remember(*file.identity, *seconds);
    }
    return result;
}

} // namespace ContainerListing
