#pragma once

#include "Tavrin/Library/SharedMemos.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <memory>

// This computer's side of the memos that travel with the archive folder: keeps its own memo file
// up to date with the memos written here, reads the other computers' files as they change, and
// answers the winning memo of each recording file name. Main thread only; file work runs on a
// worker unless `synchronous` is set.
class MemoExchange : public QObject {
    Q_OBJECT

public:
    // The key of preferences.plist that holds this computer's id, made once.
    static inline const QString computerIdKey = QStringLiteral("computerId");
    // This computer's id: the stored one, or a new random one that is stored.
    static QUuid computerId();

    MemoExchange(const QString& container, bool synchronous, QObject* parent = nullptr);
    ~MemoExchange() override;

    QUuid computer() const { return computer_; }
    QString memoFolder() const { return folder_; }
    QString ownFile() const;

    // Reads this computer's file and every other one. Memos of `local` (by file name) that this
    // computer's file does not hold yet are added as written at time 0, older than any edit.
    void start(const QHash<QString, QString>& local);
    // Records a memo written here (an empty text removes it) and saves this computer's file.
    void write(const QString& name, const QString& text);
    // Reads the named memo files again; `all` reads the whole folder.
    void reread(const QSet<QString>& fileNames, bool all = false);

    std::optional<SharedMemos::Entry> entry(const QString& name) const { return merge_.entry(name); }
    // True while this computer's file waits to be written.
    bool isSaving() const { return saving_; }

signals:
    // The winning memos may have changed (after files of other computers were read).
    void entriesChanged();
    // This computer's file was written (or failed to be).
    void saved();

private:
    struct Reading;
    void readFiles(const QStringList& fileNames, bool all);
    void applyReading(const Reading& reading);
    void save();
    void saveFinished(const std::optional<QString>& error);
    template <typename Work>
    void run(Work work);

    QString folder_;
    QUuid computer_;
    bool synchronous_;
    SharedMemos::Book own_;
    SharedMemos::Merge merge_;
    QSet<QString> reported_; // unreadable files already reported
    bool saving_ = false;
    bool saveAgain_ = false;
    bool saveFailed_ = false;
};
