#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>
#include <variant>

// Memos that travel with the archive folder. Each computer keeps one file of its own in the memo
// folder, `<computer id>.plist`, mapping a recording's file name to the memo it wrote there and when
// (UTC milliseconds); a removed memo is an empty text with its time. A computer writes only its own
// file, so a folder synchronizer never sees two writers of one file. The memo shown for a recording
// is the newest entry across all files; equal times go to the greater computer id.
namespace SharedMemos {

struct Entry {
    QString text;
    qint64 writtenAt = 0; // ms since 1970-01-01 00:00 UTC
    bool operator==(const Entry&) const = default;
};

// One computer's memos by recording file name.
using Book = QMap<QString, Entry>;

// Where the memo files of the archive in `container` live.
QString folder(const QString& container);
QString fileName(const QUuid& computer);
// The computer whose memo file `name` is, or none when `name` is not a memo file.
std::optional<QUuid> computerOfFile(const QString& name);

// The book in a memo file, or why it cannot be read. A missing file is an empty book. Entries of
// another form are left out.
std::variant<Book, QString> read(const QString& path);
// Why the file could not be replaced with `book`, or none when it was (atomically).
std::optional<QString> write(const QString& path, const Book& book);

// The newest entry for each file name across the books of all computers.
class Merge {
public:
    void setBook(const QUuid& computer, Book book);
    void removeBook(const QUuid& computer);
    const Book* book(const QUuid& computer) const;
    QList<QUuid> computers() const { return books_.keys(); }
    // The winning entry for `name`, if any computer has one.
    std::optional<Entry> entry(const QString& name) const;
    // Every file name that any computer has an entry for.
    QList<QString> names() const;

private:
    QHash<QUuid, Book> books_;
};

} // namespace SharedMemos
