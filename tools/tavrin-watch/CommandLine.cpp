/*
 * Turns the tavrin-watch argument list into a CommandLine. split first separates the option values
 * from the positional words. parse then checks the word count and the verb, and builds either a
 * send or a notify-completed command with a socket path, or returns a message explaining why the
 * arguments were rejected.
 */
#include "CommandLine.h"

#include <QFileInfo>

#include <optional>

namespace {

// Splits the arguments into positional words and the values of --name and --socket.
struct Words {
    QStringList positional;
    std::optional<QString> name;
    std::optional<QString> socket;
};

std::variant<Words, QString> split(const QStringList& arguments)
{
    Words words;
    // Options may come before or after the positional words; if --name or --socket is given twice,
    // the later value wins.
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument != "--name" && argument != "--socket") {
            // A lone "-" counts as a positional word, while any other dash argument, including
            // --help, is rejected, so help has to be checked before parsing.
            if (argument.startsWith("-") && argument != "-")
                return QStringLiteral("unknown option %1").arg(argument);
            words.positional.append(argument);
            continue;
        }
        // The value must be the next argument and non-empty, so "--socket" as the last argument
        // fails here.
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            return QStringLiteral("%1 needs a value").arg(argument);
        (argument == "--name" ? words.name : words.socket) = arguments[++i];
    }
    return words;
}

} // namespace

std::variant<CommandLine, QString> CommandLine::parse(const QStringList& arguments, const QString& defaultSocketPath)
{
    const auto splitResult = split(arguments);
    if (const auto* error = std::get_if<QString>(&splitResult))
        return *error;
    const Words& words = std::get<Words>(splitResult);
    const QString socketPath = words.socket.value_or(defaultSocketPath);
    // value(0) yields an empty string when there are no words, so reading the verb before the
    // count check is harmless.
    const QString verb = words.positional.value(0);
    if (words.positional.size() != 2)
        return QStringLiteral("expected a command and one argument");
    if (verb == "send") {
        const QString file = words.positional[1];
        // Without --name the stored name is the file's last path component, so "/tmp/take1.wav" is
        // sent as "take1.wav".
        return CommandLine{SendFileCommand{file, words.name.value_or(QFileInfo(file).fileName())}, socketPath};
    }
    if (verb == "notify-completed") {
        // Here the name is the positional word, so a --name option is reported as an error instead
        // of being ignored.
        if (words.name)
            return QStringLiteral("--name goes with send only");
        return CommandLine{NotifyCompletedCommand{words.positional[1]}, socketPath};
    }
    return QStringLiteral("unknown command %1").arg(verb);
}

bool CommandLine::asksForHelp(const QStringList& arguments)
{
    // Matches whole arguments anywhere in the list, even one given as the value of --name.
    return arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"));
}

const char* CommandLine::usage()
{
    return "usage: tavrin-watch send FILE [--name NAME] [--socket PATH]\n"
           "       tavrin-watch notify-completed NAME [--socket PATH]\n";
}
