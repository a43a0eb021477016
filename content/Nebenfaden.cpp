#include "content/Nebenfaden.h"

#include <pthread.h>

#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/Describe.h"
#include "engine/Log.h"

namespace obl {

std::optional<std::string> StarteNebenfaden(const char* name, std::function<void()> arbeit,
                                            const std::string& namensWarnung, const Object* kontext) {
    try {
        // The worker waits for its name before it starts: short work is done
        // before the name could be given, and naming a thread that has
        // already ended fails.
        std::promise<void> benannt;
        std::thread worker([arbeit = std::move(arbeit), start = benannt.get_future()]() mutable {
            start.wait();
            arbeit();
        });
        const int rc = ::pthread_setname_np(worker.native_handle(), name);
        benannt.set_value();
        if (rc != 0) {
            Log::Warning(namensWarnung + std::generic_category().message(rc), kontext);
        }
        // Never joined, so that the main thread never waits for a disk: the
        // work owns what it touches and must not hold up the app when it quits.
        worker.detach();
    } catch (...) {
        // std::thread reports a thread the system refuses only this way.
        return Describe(std::current_exception());
    }
    return std::nullopt;
}

}  // namespace obl
