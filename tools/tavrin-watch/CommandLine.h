#pragma once

#include <QString>
#include <QStringList>

#include <variant>

// What the user asked tavrin-watch to do.
struct SendFileCommand {
    QString filePath;
    QString name; // the name the app stores the file under
};

struct NotifyCompletedCommand {
    QString name;
};

struct CommandLine {
    std::variant<SendFileCommand, NotifyCompletedCommand> command;
    QString socketPath;

    // The parsed command, or the reason it cannot be understood.
    static std::variant<CommandLine, QString> parse(const QStringList& arguments, const QString& defaultSocketPath);
    static const char* usage();
    // Whether the arguments ask for the usage (--help or -h anywhere).
    static bool asksForHelp(const QStringList& arguments);
};
