#pragma once
// A detached worker thread for the content store's slow file work (digests,
// the flushed manifest save), so that the main thread only polls. The work
// must own everything it touches: nobody joins the thread, so a component
// destroyed meanwhile gives up its share and the work runs to its end.

#include <functional>
#include <optional>
#include <string>

namespace obl {

class Object;

/// Starts `arbeit` on a thread named `name` (at most 15 bytes, as the
/// system allows). The reason when the system refuses a thread, none when
/// it runs. A name that cannot be set only logs `namensWarnung` plus the
/// reason at `kontext`; the work runs anyway. Main thread only.
[[nodiscard]] std::optional<std::string> StarteNebenfaden(const char* name, std::function<void()> arbeit,
                                                          const std::string& namensWarnung, const Object* kontext);

}  // namespace obl
