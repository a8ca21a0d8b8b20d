/*
 * Reads and writes one memo book per computer: a property-list dictionary mapping names to text
 * and the time it was written, stored in a hidden folder of the container. Each book's file is
 * named after the computer's id, and `computerOfFile` turns such a name back into the id. `Merge`
 * holds the books of several computers at once, keyed by computer. For each name it answers with
 * the most recently written entry.
 */
#include "Tavrin/Library/SharedMemos.h"

#include "Tavrin/Library/Recording.h"

#include "Platform/Preferences/AtomicFile.h"
#include "Platform/Preferences/PropertyList.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <cstring>

namespace SharedMemos {

namespace {

const QLatin1String suffix(".plist");
const QString textKey = QStringLiteral("text");
const QString timeKey = QStringLiteral("time");

} // namespace

QString folder(const QString& container) { return container + QStringLiteral("/.tavrin/memos"); }

QString fileName(const QUuid& computer) { return uuidText(computer) + suffix; }

// Inverts `fileName`; any other name, including one with a braced or lower-case id, yields none.
std::optional<QUuid> computerOfFile(const QString& name)
{
    if (!name.endsWith(suffix))
        return std::nullopt;
    const QString stem = name.chopped(suffix.size());
    const QUuid id = QUuid::fromString(stem);
    // Only the exact form this code writes: no braces, upper case.
    if (id.isNull() || uuidText(id) != stem)
        return std::nullopt;
    return id;
}

// A missing file reads as an empty book, not an error. A file that exists but cannot be opened or
// read yields the error text.
std::variant<Book, QString> read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            return Book();
        return file.errorString();
    }
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return file.errorString();
    const auto parsed = Platform::PropertyList::fromXml(data);
    if (!parsed.value)
        return parsed.error.isEmpty() ? QStringLiteral("not a property list") : parsed.error;
    if (parsed.value->typeId() != QMetaType::QVariantMap)
        return QStringLiteral("not a dictionary of memos");
    Book book;
    const QVariantMap entries = parsed.value->toMap();
    // Malformed entries are skipped one by one, so a single bad memo does not lose the rest of the
    // book.
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QVariantMap)
            continue;
        const QVariantMap fields = it.value().toMap();
        const QVariant text = fields.value(textKey);
        const QVariant time = fields.value(timeKey);
        // The time may arrive as either integer type, and both are read as qint64.
        if (text.typeId() != QMetaType::QString || (time.typeId() != QMetaType::LongLong && time.typeId() != QMetaType::Int))
            continue;
        book.insert(it.key(), {text.toString(), time.toLongLong()});
    }
    return book;
}

std::optional<QString> write(const QString& path, const Book& book)
{
    QVariantMap entries;
    for (auto it = book.cbegin(); it != book.cend(); ++it)
        entries.insert(it.key(), QVariantMap{{textKey, it->text}, {timeKey, QVariant::fromValue<qint64>(it->writtenAt)}});
    const QByteArray xml = Platform::PropertyList::toXml(entries);
    // Empty XML means the entries could not be converted, and `problemWith` supplies the reason
    // when it finds one.
    if (xml.isEmpty())
        return Platform::PropertyList::problemWith(entries).value_or(QStringLiteral("the memos cannot be written"));
    QString error;
    // On failure the error text from `writeFileAtomically` is returned as it is.
    if (!Platform::writeFileAtomically(path, xml, &error))
        return error;
    return std::nullopt;
}

// Inserting replaces any book already held for that computer.
void Merge::setBook(const QUuid& computer, Book book) { books_.insert(computer, std::move(book)); }

void Merge::removeBook(const QUuid& computer) { books_.remove(computer); }

const Book* Merge::book(const QUuid& computer) const
{
    const auto found = books_.constFind(computer);
    return found == books_.cend() ? nullptr : &*found;
}

std::optional<Entry> Merge::entry(const QString& name) const
{
    std::optional<Entry> best;
    QString bestComputer;
    for (auto it = books_.cbegin(); it != books_.cend(); ++it) {
        const auto found = it->constFind(name);
        if (found == it->cend())
            continue;
        const QString computer = uuidText(it.key());
        // Among equal times, the computer whose id text sorts last wins, so the result does not
        // depend on the order in which `books_` is walked.
        if (!best || found->writtenAt > best->writtenAt ||
            (found->writtenAt == best->writtenAt && computer > bestComputer)) {
            best = *found;
            bestComputer = computer;
        }
    }
    return best;
}

QList<QString> Merge::names() const
{
    // The set collapses names that several books share. `values()` returns them in no defined
    // order.
    QSet<QString> all;
    for (const Book& book : books_)
        for (auto it = book.cbegin(); it != book.cend(); ++it)
            all.insert(it.key());
    return all.values();
}

} // namespace SharedMemos
