#pragma once
// The headset SDK's display service: tells when the tracking pose has been
// recentred and accepts a request to recentre it. It may be absent: there is
// none on the desktop unless the host or a test installs one, and callers
// then skip what they wanted of it. Main thread only.

#include <memory>

#include "engine/Event.h"

namespace obl::meta {

class DisplayService {
public:
    virtual ~DisplayService() = default;
    DisplayService(const DisplayService&) = delete;
    DisplayService& operator=(const DisplayService&) = delete;

    /// The process's display service, or nullptr when there is none. Valid
    /// until the next Install (or the end of the ScopedDisplayService that put
    /// it there); do not keep the pointer across frames.
    static DisplayService* Instance();

    /// Makes `service` the process's display service (nullptr: none) and hands
    /// back the previous one, which the caller now owns.
    static std::unique_ptr<DisplayService> Install(std::unique_ptr<DisplayService> service);

    /// Raised after the tracking pose has been recentred, whether asked for by
    /// RequestRecenter or by the user's recentre gesture. Subscribers must
    /// unsubscribe before they die; the event dies with its service.
    Event<> poseRecentered;

    /// Asks the SDK to recentre the tracking pose on the user's current pose;
    /// false when the request was refused. When and whether poseRecentered
    /// follows is up to the implementation (see each one).
    virtual bool RequestRecenter() = 0;

protected:
    DisplayService() = default;
};

/// Installs a display service for its own lifetime and then puts back what
/// was there before. For the host and tests.
class ScopedDisplayService {
public:
    explicit ScopedDisplayService(std::unique_ptr<DisplayService> service);
    ~ScopedDisplayService();
    ScopedDisplayService(const ScopedDisplayService&) = delete;
    ScopedDisplayService& operator=(const ScopedDisplayService&) = delete;

    /// The installed service (nullptr when constructed with none).
    DisplayService* get() const { return _installed; }

private:
    DisplayService* _installed = nullptr;
    std::unique_ptr<DisplayService> _previous;
};

}  // namespace obl::meta
