#pragma once
// Which device ids the server takes, in reports and in the "X-Device-Id"
// header: what a platform's identifier looks like (a machine id, a UUID),
// bounded so that no client can make the store, the status page or the
// refused list big with one id.

#include <cstddef>
#include <string_view>

namespace obl::server {

struct DeviceIdRule {
    static constexpr std::size_t MaxBytes = 128;

    /// 1 to MaxBytes bytes of printable ASCII (space to tilde).
    static bool Allows(std::string_view id);

    /// Why `id` is refused, for the 400 answer.
    static constexpr std::string_view Reason = "device id must be 1 to 128 bytes of printable ASCII";
};

}  // namespace obl::server
