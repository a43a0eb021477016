#include "platform/meta/DisplayService.h"

#include <utility>

namespace obl::meta {

namespace {
std::unique_ptr<DisplayService>& Slot() {
    static std::unique_ptr<DisplayService> service;
    return service;
}
}  // namespace

DisplayService* DisplayService::Instance() { return Slot().get(); }

std::unique_ptr<DisplayService> DisplayService::Install(std::unique_ptr<DisplayService> service) {
    return std::exchange(Slot(), std::move(service));
}

ScopedDisplayService::ScopedDisplayService(std::unique_ptr<DisplayService> service)
    : _installed(service.get()), _previous(DisplayService::Install(std::move(service))) {}

ScopedDisplayService::~ScopedDisplayService() { DisplayService::Install(std::move(_previous)); }

}  // namespace obl::meta
