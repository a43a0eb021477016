/*
 * Keeps the one owning pointer to the process's display service; scoped installers hold what they
 * replaced, so nested ones must end in reverse order.
 */
#include "platform/meta/DisplayService.h"

#include <utility>

#include "engine/ThreadCheck.h"

namespace obl::meta {

namespace {
std::unique_ptr<DisplayService>& Slot() {
    static std::unique_ptr<DisplayService> service;
    return service;
}
}  // namespace

DisplayService* DisplayService::Instance() {
    OBL_ASSERT_MAIN_THREAD();
    return Slot().get();
}

std::unique_ptr<DisplayService> DisplayService::Install(std::unique_ptr<DisplayService> service) {
    OBL_ASSERT_MAIN_THREAD();
    return std::exchange(Slot(), std::move(service));
}

// The raw pointer is read before the move empties `service`, which relies on _installed being
// declared before _previous.
ScopedDisplayService::ScopedDisplayService(std::unique_ptr<DisplayService> service)
    : _installed(service.get()), _previous(DisplayService::Install(std::move(service))) {}

ScopedDisplayService::~ScopedDisplayService() { DisplayService::Install(std::move(_previous)); }

}  // namespace obl::meta
