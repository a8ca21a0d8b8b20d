#pragma once

#include <QString>

#include <cstddef>
#include <memory>

namespace Platform {

// A file being received into a private staging folder. It is removed when this object goes, so
// an interrupted transfer leaves nothing behind; a receiver keeps the file by moving it first.
class StagedFile {
public:
    // Creates the folder (0700) and an empty file (0600) in it; null with the reason in `error`.
    static std::unique_ptr<StagedFile> create(const QString& folder, QString* error);
    // Removes every file left in the folder, e.g. by a process that died mid-transfer.
    static void removeLeftovers(const QString& folder);

    ~StagedFile();
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    bool write(const char* data, std::size_t size);
    // Flushes the content to disk and closes the file.
    bool finish();

    QString path() const { return path_; }
    QString errorString() const { return error_; }

private:
    StagedFile(int fd, QString path);
    bool fail(const char* what);

    int fd_;
    QString path_;
    QString error_;
};

} // namespace Platform
