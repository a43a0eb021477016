#include "hosts/openxr/RemotePacket.h"

#include <cstring>

#include "hosts/openxr/XrPose.h"

namespace obl::openxr {

namespace {

// Offsets of the reader's struct: header, then the head (two per-view
// records of 48 bytes, the centre pose, a validity flag padded to four),
// then left and right controllers of 120 bytes each.
constexpr std::size_t kHead = 8;
constexpr std::size_t kHeadCentre = kHead + 96;
constexpr std::size_t kLeft = kHead + 128;
constexpr std::size_t kRight = kLeft + 120;
// Within a controller: pose 0, velocities 28 and 40, curls 52, trigger 72,
// squeeze 76, squeeze force 80, thumbstick 84, trackpad force 92, trackpad
// 96, then the flags from 104: hand tracking active, active, and buttons.
constexpr std::size_t kCurl = 52;
constexpr std::size_t kTrigger = 72;
constexpr std::size_t kSqueeze = 76;
constexpr std::size_t kHandTrackingActive = 104;
constexpr std::size_t kActive = 105;
constexpr std::size_t kTriggerClick = 112;

class Writer {
public:
    explicit Writer(RemotePacket::Bytes& bytes) : _bytes(bytes) {}
    void Float(std::size_t at, float v) { std::memcpy(&_bytes[at], &v, sizeof v); }
    void Flag(std::size_t at, bool v) { _bytes[at] = v ? 1 : 0; }
    /// orientation x y z w, then position x y z.
    void Pose(std::size_t at, Vec3 position, Quat rotation) {
        const XrQuaternionf q = ToOpenXr(rotation);
        const XrVector3f p = ToOpenXr(position);
        const float values[7] = {q.x, q.y, q.z, q.w, p.x, p.y, p.z};
        for (std::size_t i = 0; i < 7; ++i) {
            Float(at + i * 4, values[i]);
        }
    }

private:
    RemotePacket::Bytes& _bytes;
};

void Controller(Writer& w, std::size_t at, const RemoteController& c) {
    w.Pose(at, c.position, c.rotation);
    for (std::size_t i = 0; i < c.curl.size(); ++i) {
        w.Float(at + kCurl + i * 4, c.curl[i]);
    }
    w.Float(at + kTrigger, c.trigger);
    w.Float(at + kSqueeze, c.squeeze);
    w.Flag(at + kHandTrackingActive, c.handTracking);
    w.Flag(at + kActive, c.active);
    w.Flag(at + kTriggerClick, c.trigger >= 0.5f);
}

}  // namespace

RemotePacket::Bytes RemotePacket::Encode(const RemoteState& state) {
    Bytes bytes{};
    std::memcpy(bytes.data(), "mndrmt3", 8);
    Writer w(bytes);
    w.Pose(kHeadCentre, state.headPosition, state.headRotation);
    Controller(w, kLeft, state.left);
    Controller(w, kRight, state.right);
    return bytes;
}

}  // namespace obl::openxr
