// The remote driver's packet, checked at the offsets its reader takes each
// field from: a field one float off would move the head or press nothing.

#include <gtest/gtest.h>

#include <cstring>

#include "hosts/openxr/RemotePacket.h"

namespace obl::openxr {
namespace {

float FloatAt(const RemotePacket::Bytes& b, std::size_t at) {
    float v = 0.0f;
    std::memcpy(&v, &b[at], sizeof v);
    return v;
}

constexpr std::size_t kCentre = 104;  // header 8, two views of 48
constexpr std::size_t kLeft = 136;
constexpr std::size_t kRight = 256;

TEST(RemotePacketTest, StartsWithTheHeaderAndHasTheReadersSize) {
    const RemotePacket::Bytes b = RemotePacket::Encode({});
    EXPECT_EQ(b.size(), 376u);
    EXPECT_EQ(std::memcmp(b.data(), "mndrmt3\0", 8), 0);
}

TEST(RemotePacketTest, PutsTheHeadInOpenXrsSpaceAtTheCentrePose) {
    RemoteState s;
    s.headPosition = {0.25f, 1.5f, 2.0f};                 // 2 m ahead in the engine
    s.headRotation = Quat::AngleAxis(90.0f, Vec3::Up());  // turned right
    const RemotePacket::Bytes b = RemotePacket::Encode(s);
    // orientation x y z w: a right turn is negative about OpenXR's y
    EXPECT_NEAR(FloatAt(b, kCentre + 0), 0.0f, 1e-6f);
    EXPECT_NEAR(FloatAt(b, kCentre + 4), -0.70710678f, 1e-6f);
    EXPECT_NEAR(FloatAt(b, kCentre + 12), 0.70710678f, 1e-6f);
    // position x y z: ahead is -z
    EXPECT_FLOAT_EQ(FloatAt(b, kCentre + 16), 0.25f);
    EXPECT_FLOAT_EQ(FloatAt(b, kCentre + 20), 1.5f);
    EXPECT_FLOAT_EQ(FloatAt(b, kCentre + 24), -2.0f);
    EXPECT_EQ(b[kCentre + 28], 0) << "no per-view data: the runtime's own eyes";
}

TEST(RemotePacketTest, PutsEachControllersValuesAndFlagsInItsOwnRecord) {
    RemoteState s;
    s.left.curl = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f};
    s.left.handTracking = true;
    s.right.position = {0.1f, 1.0f, 0.3f};
    s.right.trigger = 1.0f;
    s.right.squeeze = 0.5f;
    s.right.active = false;
    const RemotePacket::Bytes b = RemotePacket::Encode(s);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(FloatAt(b, kLeft + 52 + i * 4), s.left.curl[i]) << "curl " << i;
    }
    EXPECT_EQ(b[kLeft + 104], 1) << "left hand tracking active";
    EXPECT_EQ(b[kLeft + 105], 1) << "left active";
    EXPECT_EQ(b[kLeft + 112], 0) << "left trigger click";
    EXPECT_FLOAT_EQ(FloatAt(b, kRight + 16), 0.1f);
    EXPECT_FLOAT_EQ(FloatAt(b, kRight + 24), -0.3f);
    EXPECT_FLOAT_EQ(FloatAt(b, kRight + 72), 1.0f) << "trigger value";
    EXPECT_FLOAT_EQ(FloatAt(b, kRight + 76), 0.5f) << "squeeze value";
    EXPECT_EQ(b[kRight + 104], 0) << "right hand tracking active";
    EXPECT_EQ(b[kRight + 105], 0) << "right active";
    EXPECT_EQ(b[kRight + 112], 1) << "right trigger click";
}

}  // namespace
}  // namespace obl::openxr
