/*
 * Installs one handler for both signals and keeps the previous ones in file-wide variables, as a
 * signal handler gets no object; a second live instance would overwrite them.
 */
#include "app/StopSignal.h"

#include <atomic>
#include <csignal>

namespace obl::app {

namespace {

std::atomic<bool> g_requested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

struct sigaction g_previousInt;
struct sigaction g_previousTerm;

extern "C" void OnStopSignal(int) { g_requested.store(true); }

}  // namespace

StopSignal::StopSignal() {
    // Cleared before the handlers go in, so that a signal arriving right after that is kept.
    g_requested.store(false);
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

bool StopSignal::Requested() const { return g_requested.load(); }

}  // namespace obl::app
