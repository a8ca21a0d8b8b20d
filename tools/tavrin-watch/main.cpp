/*
 * Command-line client that reads its arguments, prints the usage on a help request, parses the
 * rest against the default watch socket path, sends one request through WatchLinkClient and turns
 * the result into output and an exit status. It exits with 0 when the request succeeds, 1 on a
 * connection error or a rejected request, and 2 on bad arguments.
 */
#include "CommandLine.h"

#include "Platform/Desktop/Paths.h"
#include "Platform/WatchLink/WatchLinkClient.h"

#include <csignal>
#include <cstdio>

using Platform::WatchLinkClient;
using Platform::WatchLinkResult;

namespace {

WatchLinkResult run(const CommandLine& commandLine)
{
    const WatchLinkClient client(commandLine.socketPath);
    if (const auto* send = std::get_if<SendFileCommand>(&commandLine.command))
        return client.sendFile(send->filePath, {{QStringLiteral("filename"), send->name}});
    // The variant holds one of two types, so anything that is not a send is a notify-completed.
    const auto& notify = std::get<NotifyCompletedCommand>(commandLine.command);
    return client.sendMessage({{QStringLiteral("action"), QStringLiteral("recordingCompleted")},
                               {QStringLiteral("filename"), notify.name}});
}

int report(const WatchLinkResult& result)
{
    // With an error there is no status line to print, only the message.
    if (result.error) {
        std::fprintf(stderr, "tavrin-watch: %s\n", qPrintable(*result.error));
        return 1;
    }
    // The status line and any response body go to stdout even when the request is rejected.
    std::printf("%u %s\n", result.status, qPrintable(result.reason));
    if (!result.body.isEmpty())
        std::printf("%s\n", result.body.constData());
    if (result.succeeded())
        return 0;
    std::fprintf(stderr, "tavrin-watch: the app did not accept the request (%u %s)\n", result.status, qPrintable(result.reason));
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN); // a server that hangs up early is reported, not fatal
    QStringList arguments;
    // argv[0] is skipped, and each argument is decoded from the local 8-bit encoding.
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    // Help is checked before parsing because the parser rejects --help and -h as unknown options.
    if (CommandLine::asksForHelp(arguments)) {
        std::fputs(CommandLine::usage(), stdout);
        return 0;
    }
    const auto parsed = CommandLine::parse(arguments, Platform::Paths::watchSocketPath());
    if (const auto* error = std::get_if<QString>(&parsed)) {
        std::fprintf(stderr, "tavrin-watch: %s\n%s", qPrintable(*error), CommandLine::usage());
        return 2;
    }
    return report(run(std::get<CommandLine>(parsed)));
}
