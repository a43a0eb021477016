#pragma once
// One packet for the test runtime's remote driver: the head and both
// controllers as a scripted user holds them, laid out byte for byte as the
// runtime's reader takes it (little-endian floats, 376 bytes, the header
// "mndrmt3"). Poses are in OpenXR's tracking space (right-handed, -z
// ahead); Encode converts from the engine's. Pure.

#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/Math.h"

namespace obl::openxr {

struct RemoteController {
    Vec3 position = Vec3::Zero();
    Quat rotation = Quat::Identity();
    /// little, ring, middle, index, thumb; 0 open … 1 curled.
    std::array<float, 5> curl{};
    float trigger = 0.0f;
    float squeeze = 0.0f;
    /// The hand is tracked as a hand (the runtime's hand tracking reports it).
    bool handTracking = false;
    bool active = true;
};

struct RemoteState {
    Vec3 headPosition{0.0f, 1.6f, 0.0f};
    Quat headRotation = Quat::Identity();
    RemoteController left;
    RemoteController right;
};

class RemotePacket {
public:
    static constexpr std::size_t Size = 376;
    using Bytes = std::array<std::uint8_t, Size>;

    static Bytes Encode(const RemoteState& state);
};

}  // namespace obl::openxr
