/*
 * Uses a self-pipe: the handler writes the signal number as one byte to a non-blocking pipe. A
 * notifier on the read end drains it on the owning thread and emits quitRequested once per byte.
 * The pipe is file-scope, so a second instance finds it open and installs nothing.
 */
#include "Platform/Desktop/QuitSignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Platform {

namespace {

int pipeFds[2] = {-1, -1};
const int handledSignals[] = {SIGTERM, SIGINT};

void onSignal(int signalNumber)
{
    // errno is saved and restored so the interrupted code never sees the write's error. If the
    // pipe is full, the byte is dropped.
    const int savedErrno = errno;
    const unsigned char number = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &number, 1);
    errno = savedErrno;
}

void restoreDefaults()
{
    for (const int signalNumber : handledSignals)
        std::signal(signalNumber, SIG_DFL);
}

} // namespace

QuitSignals::QuitSignals(QObject* parent) : QObject(parent)
{
    // An already open pipe, or a failed pipe2, leaves notifier_ null, so isInstalled reports
    // false.
    if (pipeFds[0] >= 0 || ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = &onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps slow system calls that the signal interrupts from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QuitSignals::readPipe);
}

QuitSignals::~QuitSignals()
{
    if (!notifier_)
        return;
    // Handlers go back to the default before the pipe closes, so a late signal cannot write to a
    // closed descriptor.
    restoreDefaults();
    delete notifier_;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

void QuitSignals::readPipe()
{
    unsigned char number = 0;
    // The read end is non-blocking, so the loop ends as soon as the pipe is empty.
    while (::read(pipeFds[0], &number, 1) == 1)
        emit quitRequested(number);
}

} // namespace Platform
