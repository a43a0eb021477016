#include "server/ShutdownSignal.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace obl::server {

namespace {

int pipeFds[2] = {-1, -1};
struct sigaction previousTerm {};
struct sigaction previousInt {};
volatile std::sig_atomic_t shutdownAsked = 0;

void OnSignal(int signal) {
    const int saved = errno;
    shutdownAsked = 1;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // Nothing useful is left to do if the pipe is full: a wake-up is pending.
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void WriteWakeByte(unsigned char byte) {
    while (::write(pipeFds[1], &byte, 1) < 0 && errno == EINTR) {
    }
}

void ClosePipe() {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

}  // namespace

Result<std::unique_ptr<ShutdownSignal>> ShutdownSignal::Install() {
    shutdownAsked = 0;
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return Unexpected("cannot create the signal pipe");
    }
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGTERM, &action, &previousTerm) != 0) {
        ClosePipe();
        return Unexpected("cannot install signal handlers");
    }
    if (::sigaction(SIGINT, &action, &previousInt) != 0) {
        // Half installed is not installed: SIGTERM goes back to what it was.
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ClosePipe();
        return Unexpected("cannot install signal handlers");
    }
    return std::unique_ptr<ShutdownSignal>(new ShutdownSignal());
}

ShutdownSignal::~ShutdownSignal() {
    // Once a stop was asked for, the same request again (a supervisor that
    // signals the process and its group, a second Ctrl-C) must not turn the
    // clean stop under way into a death by signal with its exit status.
    if (shutdownAsked != 0) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGTERM, &ignore, nullptr);
        ::sigaction(SIGINT, &ignore, nullptr);
    } else {
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGINT, &previousInt, nullptr);
    }
    ClosePipe();
}

int ShutdownSignal::Wait() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], &byte, 1);
        if (n == 1) {
            return byte;
        }
        if (n == 0 || errno != EINTR) {
            return 0;
        }
    }
}

void ShutdownSignal::Cancel() { WriteWakeByte(0); }

}  // namespace obl::server
