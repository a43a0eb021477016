#pragma once
// A detached worker thread for the content store's slow file work (digests,
// the flushed manifest save), so that the main thread only polls. The work
// must own everything it touches: nobody joins the thread, so a component
// destroyed meanwhile gives up its share and the work runs to its end.

#include <functional>
#include <string>

#include "base/Result.h"

namespace obl {

class Object;

/// Starts `work` on a thread named `name` (at most 15 bytes, as the system
/// allows), or gives the reason when the system refuses a thread. A name
/// that cannot be set only logs `nameWarning` plus the reason at `context`;
/// the work runs anyway. Main thread only.
[[nodiscard]] Result<void> StartDetachedWorker(const char* name, std::function<void()> work,
                                               const std::string& nameWarning, const Object* context);

}  // namespace obl
