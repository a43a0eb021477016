#include "content/DetachedWorker.h"

#include <pthread.h>

#include <exception>
#include <future>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/Describe.h"
#include "engine/Log.h"

namespace obl {

Result<void> StartDetachedWorker(const char* name, std::function<void()> work, const std::string& nameWarning,
                                 const Object* context) {
    try {
        // The worker waits for its name before it starts: short work is done
        // before the name could be given, and naming a thread that has
        // already ended fails.
        std::promise<void> named;
        std::thread worker([work = std::move(work), start = named.get_future()]() mutable {
            start.wait();
            work();
        });
        const int rc = ::pthread_setname_np(worker.native_handle(), name);
        named.set_value();
        if (rc != 0) {
            Log::Warning(nameWarning + std::generic_category().message(rc), context);
        }
        // Never joined, so that the main thread never waits for a disk: the
        // work owns what it touches and must not hold up the app when it quits.
        worker.detach();
    } catch (...) {
        // std::thread reports a thread the system refuses only this way.
        return Unexpected(Describe(std::current_exception()));
    }
    return {};
}

}  // namespace obl
