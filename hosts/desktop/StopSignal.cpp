/*
 * Turns SIGINT and SIGTERM into a stored signal number that the caller polls. The constructor
 * clears the number and installs the handler, which does nothing but store, and the destructor
 * puts the saved handlers back. All state is file-level, so a second live instance would overwrite
 * the saved handlers.
 */
#include "hosts/desktop/StopSignal.h"

#include <atomic>
#include <csignal>
#include <string_view>

namespace obl::app {

namespace {

// The signal that asked for the stop; 0 while none has.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the flag is set from a signal handler");

struct sigaction g_previousInt;
struct sigaction g_previousTerm;

extern "C" void OnStopSignal(int signal) { g_signal.store(signal); }

}  // namespace

StopSignal::StopSignal() {
    // Cleared before the handlers go in: the other order could wipe out a signal arriving in
    // between.
    g_signal.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previousInt);
    sigaction(SIGTERM, &action, &g_previousTerm);
}

StopSignal::~StopSignal() {
    sigaction(SIGINT, &g_previousInt, nullptr);
    sigaction(SIGTERM, &g_previousTerm, nullptr);
}

bool StopSignal::Requested() const { return g_signal.load() != 0; }

int StopSignal::Signal() const { return g_signal.load(); }

std::string_view StopSignal::Name(int signal) {
    switch (signal) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        default:
            return "a signal";
    }
}

}  // namespace obl::app
