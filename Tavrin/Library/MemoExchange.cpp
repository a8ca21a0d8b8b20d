/*
 * Holds this computer's memo book and a merge of every computer's book. start loads the own file,
 * seeds it from local memos and triggers a full read, while write stamps an edit and saves. Folder
 * reads collect other computers' files through run, and applyReading folds them into the merge on
 * the main thread. Saves are serialized through saving_ and saveAgain_, so one write of the own
 * file runs at a time and the newest book is written after it.
 */
#include "Tavrin/Library/MemoExchange.h"

#include "Tavrin/Library/Recording.h"

#include "Platform/Desktop/Console.h"
#include "Platform/Preferences/UserDefaults.h"
#include "Platform/Time/Scheduler.h"

#include <QDir>
#include <QPointer>

#include <algorithm>
#include <vector>

using Platform::consoleLine;

namespace {

Platform::Scheduler& scheduler() { return Platform::Scheduler::current(); }

} // namespace

// What one read collected: each other computer's file with its book or read error, and whether the
// whole folder was read, which decides if absent books are dropped.
struct MemoExchange::Reading {
    struct File {
        QString name;
        QUuid computer;
        std::variant<SharedMemos::Book, QString> content;
    };
    std::vector<File> files;
    bool all = false;
};

QUuid MemoExchange::computerId()
{
    auto& defaults = Platform::UserDefaults::standard();
    const QString stored = defaults.stringForKey(computerIdKey);
    const QUuid id = QUuid::fromString(stored);
    // A missing or unparsable stored value parses to a null id, which leads to a new random id
    // being stored.
    if (!id.isNull())
        return id;
    const QUuid made = QUuid::createUuid();
    defaults.setObject(uuidText(made), computerIdKey);
    return made;
}

MemoExchange::MemoExchange(const QString& container, bool synchronous, QObject* parent)
    : QObject(parent), folder_(SharedMemos::folder(container)), computer_(computerId()), synchronous_(synchronous)
{
    // Failure is only logged; later saves report their own errors.
    if (!QDir().mkpath(folder_))
        consoleLine("Error sharing memos: cannot create " + folder_);
}

MemoExchange::~MemoExchange() = default;

QString MemoExchange::ownFile() const { return folder_ + "/" + SharedMemos::fileName(computer_); }

template <typename Work>
void MemoExchange::run(Work work)
{
    // Synchronous mode runs work inline on the calling thread, so the completion callbacks also
    // run before the caller returns.
    if (synchronous_)
        work();
    else
        scheduler().background(std::move(work));
}

void MemoExchange::start(const QHash<QString, QString>& local)
{
    const auto own = SharedMemos::read(ownFile());
    // An unreadable own file leaves own_ as it was; the seeding below can still fill it from
    // local.
    if (const auto* error = std::get_if<QString>(&own))
        consoleLine("Error reading memos: " + ownFile() + ": " + *error);
    else
        own_ = std::get<SharedMemos::Book>(own);
    bool seeded = false;
    for (auto it = local.cbegin(); it != local.cend(); ++it) {
        // Empty local texts are not seeded, and an entry already in the own file wins over the
        // local one.
        if (it.value().isEmpty() || own_.contains(it.key()))
            continue;
        own_.insert(it.key(), {it.value(), 0});
        seeded = true;
    }
    merge_.setBook(computer_, own_);
    // The own file is written only when seeding added something.
    if (seeded)
        save();
    readFiles({}, true);
}

void MemoExchange::write(const QString& name, const QString& text)
{
    // An edit is newer than the memo it replaces, also when this computer's clock is behind.
    qint64 at = scheduler().now().toMSecsSinceEpoch();
    // Example: now is 1000 ms while the shown memo is stamped 5000 ms by a computer ahead in time,
    // so the edit gets 5001 and still wins.
    if (const auto shown = merge_.entry(name))
        at = std::max(at, shown->writtenAt + 1);
    own_.insert(name, {text, at});
    merge_.setBook(computer_, own_);
    save();
}

void MemoExchange::reread(const QSet<QString>& fileNames, bool all)
{
    QStringList names;
    for (const QString& name : fileNames)
        if (const auto computer = SharedMemos::computerOfFile(name); computer && *computer != computer_)
            names.append(name);
    if (all || !names.isEmpty())
        readFiles(names, all);
}

void MemoExchange::readFiles(const QStringList& fileNames, bool all)
{
    QPointer<MemoExchange> self(this);
    Platform::Scheduler* main = &scheduler();
    const bool synchronous = synchronous_;
    // Values are copied into the closure, which may run on a worker and reads no member of this
    // object. self is a QPointer checked back on the main thread in case the exchange was
    // destroyed meanwhile.
    run([self, main, synchronous, folder = folder_, own = computer_, fileNames, all] {
        // Held by shared pointer so the apply closure copies only the pointer.
        auto reading = std::make_shared<Reading>();
        reading->all = all;
        QStringList names = fileNames;
        if (all)
            names = QDir(folder).entryList({QStringLiteral("*.plist")}, QDir::Files | QDir::Hidden);
        for (const QString& name : std::as_const(names)) {
            const auto computer = SharedMemos::computerOfFile(name);
            if (!computer || *computer == own)
                continue;
            reading->files.push_back({name, *computer, SharedMemos::read(folder + "/" + name)});
        }
        const auto apply = [self, reading] {
            if (self)
                self->applyReading(*reading);
        };
        if (synchronous)
            apply();
        else
            main->mainAsync(apply);
    });
}

void MemoExchange::applyReading(const Reading& reading)
{
    if (reading.all) {
        // Files that are gone take their memos with them.
        QSet<QUuid> present;
        for (const auto& file : reading.files)
            present.insert(file.computer);
        present.insert(computer_);
        // This computer's book is never dropped. A computer whose file exists but failed to read
        // still counts as present, keeping its earlier book.
        for (const QUuid& known : merge_.computers())
            if (!present.contains(known))
                merge_.removeBook(known);
    }
    for (const auto& file : reading.files) {
        if (const auto* error = std::get_if<QString>(&file.content)) {
            // Each unreadable file is reported once, until it reads again, which clears it from
            // reported_.
            if (!reported_.contains(file.name)) {
                reported_.insert(file.name);
                consoleLine("Error reading memos: " + folder_ + "/" + file.name + ": " + *error);
            }
            continue; // what was read of it before stays
        }
        reported_.remove(file.name);
        merge_.setBook(file.computer, std::get<SharedMemos::Book>(file.content));
    }
    // Emitted after every reading, even when no book changed.
    emit entriesChanged();
}

void MemoExchange::save()
{
    if (saving_) {
        saveAgain_ = true; // the newest book is written once the running write is done
        return;
    }
    saving_ = true;
    QPointer<MemoExchange> self(this);
    Platform::Scheduler* main = &scheduler();
    const bool synchronous = synchronous_;
    // The book is copied now, and writes made while this save runs are picked up by the next one.
    // Example: writes A, B and C in quick succession give two file writes, A's book and then C's.
    run([self, main, synchronous, path = ownFile(), book = own_] {
        auto error = SharedMemos::write(path, book);
        const auto finish = [self, error] {
            if (self)
                self->saveFinished(error);
        };
        if (synchronous)
            finish();
        else
            main->mainAsync(finish);
    });
}

void MemoExchange::saveFinished(const std::optional<QString>& error)
{
    saving_ = false;
    // Only the first of a run of failures is logged; a success resets saveFailed_.
    if (error && !saveFailed_)
        consoleLine("Error saving memos: " + ownFile() + ": " + *error);
    saveFailed_ = error.has_value();
    // saved is emitted once after the last chained write, not after each one.
    if (saveAgain_) {
        saveAgain_ = false;
        save();
        return;
    }
    emit saved();
}
