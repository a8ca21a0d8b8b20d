// One computer's archive without a window, for tests that run several computers on one machine:
// the recordings list (the library and its list model, following the folder as the app does) with
// the watch link, driven by commands on standard input and reporting its rows on standard output.
//
// Commands, one per line: "memo <file name> <text>", "delete <file name>", "syncstatus", "show",
// "quit". Output: one line "rows <JSON>" after every change of the rows, each row [file name, memo];
// "wrote <file name> <UTC ms>" after a memo command; "syncstatus <answered> <shared> <devices>".

#include "Tavrin/Archive/RecordingListModel.h"
#include "Tavrin/Archive/RecordingsListView.h"
#include "Tavrin/Library/MemoExchange.h"
#include "Tavrin/Library/RecorderModel.h"
#include "Tavrin/Library/RecordingIntake.h"
#include "Tavrin/Settings/SyncthingStatus.h"

#include "Platform/Preferences/UserDefaults.h"
#include "Platform/WatchLink/WatchSession.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

namespace {

void say(const QString& line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void showRows(RecordingsListView& list)
{
    const RecorderModel& model = list.recorderModel();
    QJsonArray rows;
    const RecordingListModel& listRows = *list.rows();
    for (int row = 0; row < listRows.rowCount(); ++row) {
        const auto recording = listRows.recordingAt(row);
        if (!recording)
            continue;
        rows.append(QJsonArray{recording->fileName(), model.memos().value(recording->id)});
    }
    say("rows " + QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact)));
}

std::optional<Recording> named(const RecorderModel& model, const QString& name)
{
    const qsizetype at = model.recordingNames().indexOf(name);
    if (at < 0)
        return std::nullopt;
    return model.recordings().at(at);
}

void run(RecordingsListView& list, const QString& line)
{
    RecorderModel& model = list.recorderModel();
    const QString command = line.section(' ', 0, 0);
    const QString name = line.section(' ', 1, 1);
    if (command == "quit") {
        QCoreApplication::quit();
    } else if (command == "syncstatus") {
        const auto sharing = SyncthingStatus::query(RecordingIntake::containerPath().value_or(QString()));
        say(QStringLiteral("syncstatus %1 %2 %3").arg(int(sharing.answered)).arg(int(sharing.shared)).arg(sharing.devices));
    } else if (command == "show") {
        showRows(list);
    } else if (command == "memo") {
        const auto recording = named(model, name);
        if (!recording) {
            say("error no recording " + name);
            return;
        }
        model.setMemo(recording->id, line.section(' ', 2));
        const auto entry = model.memoExchange()->entry(name);
        say(QStringLiteral("wrote %1 %2").arg(name).arg(entry ? entry->writtenAt : -1));
    } else if (command == "delete") {
        const auto recording = named(model, name);
        if (!recording) {
            say("error no recording " + name);
            return;
        }
        model.deleteRecordingAtURL(recording->url);
    } else {
        say("error unknown command " + command);
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Platform::WatchSession* session =
        Platform::WatchSession::isSupported() ? &Platform::WatchSession::defaultSession() : nullptr;
    RecordingsListView list(session, nullptr, RecordingLoading::Background);
    say("computer " + uuidText(list.recorderModel().memoExchange()->computer()));

    // Rows are reported once the model is quiet for this turn of the loop.
    QTimer report;
    report.setSingleShot(true);
    report.setInterval(0);
    QObject::connect(&report, &QTimer::timeout, [&] { showRows(list); });
    const auto changed = [&] { report.start(); };
    QObject::connect(&list.recorderModel(), &RecorderModel::recordingsChanged, changed);
    QObject::connect(&list.recorderModel(), &RecorderModel::memosChanged, changed);
    QObject::connect(list.rows(), &QAbstractItemModel::rowsInserted, changed);
    QObject::connect(list.rows(), &QAbstractItemModel::rowsRemoved, changed);
    QObject::connect(list.rows(), &QAbstractItemModel::dataChanged, changed);

    std::thread input([&app, &list] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QString text = QString::fromStdString(line);
            QMetaObject::invokeMethod(&app, [&list, text] { run(list, text); }, Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(&app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
    });
    input.detach();
    const int status = app.exec();
    Platform::UserDefaults::standard().synchronize();
    if (session)
        session->shutDown();
    return status;
}
