#pragma once
// Which device ids a device may send and the server takes, in reports and in
// the "X-Device-Id" header: what a platform's identifier looks like (a
// machine id digest, a UUID, an id given for a test fleet or provisioning),
// bounded so that no client can make the server's store big with one id.

#include <cstddef>
#include <string_view>

namespace obl {

struct DeviceIdRule {
    static constexpr std::size_t MaxBytes = 128;

    /// 1 to MaxBytes bytes of printable ASCII (space to tilde).
    static bool Allows(std::string_view id);

    /// Why an id is refused.
    static constexpr std::string_view Reason = "device id must be 1 to 128 bytes of printable ASCII";
};

}  // namespace obl
