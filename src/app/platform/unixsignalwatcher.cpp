#include "app/platform/unixsignalwatcher.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorta {

int UnixSignalWatcher::s_pipe[2] = {-1, -1};

UnixSignalWatcher &UnixSignalWatcher::instance()
{
    static UnixSignalWatcher watcher;
    return watcher;
}

namespace {

// Close-on-exec (the core and the tools we start must not inherit it) and non-blocking (a full
// buffer must not block the signal handler, and the reader stops when it is empty). socketpair
// and fcntl rather than pipe2, which macOS lacks.
bool prepare(int fd)
{
    const int fdFlags = ::fcntl(fd, F_GETFD);
    const int statusFlags = ::fcntl(fd, F_GETFL);
    return fdFlags >= 0 && statusFlags >= 0 && ::fcntl(fd, F_SETFD, fdFlags | FD_CLOEXEC) == 0 &&
           ::fcntl(fd, F_SETFL, statusFlags | O_NONBLOCK) == 0;
}

}  // namespace

UnixSignalWatcher::UnixSignalWatcher()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s_pipe) != 0) {
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    if (!prepare(s_pipe[0]) || !prepare(s_pipe[1])) {
        ::close(s_pipe[0]);
        ::close(s_pipe[1]);
        s_pipe[0] = s_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(s_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &UnixSignalWatcher::readPipe);
}

void UnixSignalWatcher::handle(int signalNumber)
{
    // Only async-signal-safe calls here.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t written = ::write(s_pipe[1], &byte, 1);
    errno = savedErrno;
}

bool UnixSignalWatcher::watch(int signalNumber)
{
    if (s_pipe[1] < 0)
        return false;
    struct sigaction action {};
    action.sa_handler = &UnixSignalWatcher::handle;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signalNumber, &action, nullptr) == 0;
}

void UnixSignalWatcher::readPipe()
{
    unsigned char buffer[16];
    ssize_t count;
    while ((count = ::read(s_pipe[0], buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(buffer[i]);
    }
}

}  // namespace vorta
