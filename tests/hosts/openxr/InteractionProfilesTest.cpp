// The controllers of both makers: which profiles are suggested with which
// extensions, what each binds to the app's actions, and which PICO
// controller type a reported profile means.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "hosts/openxr/InteractionProfiles.h"
#include "tests/support/CaseName.h"

namespace obl::openxr {
namespace {

// Checks the table of controller profiles from three sides: which are suggested for a set of
// extensions, which input each binds to an action, and which PICO device a path stands for.
// SuggestedWith answers the predicate that Suggested asks with a plain set of names, and gathers
// the paths in a set, so their order is not tested. The binding cases look their profile up in
// Known, the same list whose size the test with all extensions must reach.
std::set<std::string> SuggestedWith(std::set<std::string> extensions) {
    std::set<std::string> paths;
    for (const InteractionProfile* p :
         InteractionProfiles::Suggested([&](const char* name) { return extensions.count(name) > 0; })) {
        paths.insert(p->path);
    }
    return paths;
}

TEST(InteractionProfilesTest, WithoutVendorExtensionsOnlyTheCoreProfilesAreSuggested) {
    // With no extensions the predicate says no to each name it is asked, so what remains are the
    // profiles that need none.
    EXPECT_EQ(SuggestedWith({}), (std::set<std::string>{"/interaction_profiles/khr/simple_controller",
                                                        "/interaction_profiles/oculus/touch_controller"}));
}

TEST(InteractionProfilesTest, EachVendorExtensionAddsItsOwnProfiles) {
    // Four are the two core profiles plus the two this extension brings. The count would also show
    // a profile of another extension slipping in.
    EXPECT_EQ(SuggestedWith({"XR_BD_controller_interaction"}).size(), 4u);
    EXPECT_TRUE(
        SuggestedWith({"XR_BD_controller_interaction"}).count("/interaction_profiles/bytedance/pico4_controller"));
    EXPECT_TRUE(
        SuggestedWith({"XR_BD_controller_interaction"}).count("/interaction_profiles/bytedance/pico_neo3_controller"));
    EXPECT_TRUE(
        SuggestedWith({"XR_META_touch_controller_plus"}).count("/interaction_profiles/meta/touch_controller_plus"));
    EXPECT_TRUE(
        SuggestedWith({"XR_FB_touch_controller_pro"}).count("/interaction_profiles/facebook/touch_controller_pro"));
    EXPECT_TRUE(SuggestedWith({"XR_EXT_hand_interaction"}).count("/interaction_profiles/ext/hand_interaction_ext"));
    // Turns on whatever Extensions names. A known profile whose extension is missing from that
    // list could not be suggested here, and the count would fall short of Known.
    std::set<std::string> all;
    for (const char* name : InteractionProfiles::Extensions()) {
        all.insert(name);
    }
    // The left side counts distinct paths, so two known profiles sharing one path would break the
    // equality as well.
    EXPECT_EQ(SuggestedWith(all).size(), InteractionProfiles::Known().size());
}

// Only the inputs that differ between profiles are listed; the grip and aim poses are the same for
// all and stand in the test itself.
struct BindingCase {
    const char* profile;
    const char* select;
    /// nullptr: the profile has nothing to squeeze.
    const char* squeeze;
};

void PrintTo(const BindingCase& c, std::ostream* os) { *os << c.profile; }

class ProfileBindingTest : public testing::TestWithParam<BindingCase> {};

// Gives the component of the first binding for the action, or nullptr when the profile does not
// bind it, which is what the squeeze check relies on.
const char* ComponentFor(const InteractionProfile& profile, AppAction action) {
    for (const ProfileBinding& b : profile.bindings) {
        if (b.action == action) {
            return b.component;
        }
    }
    return nullptr;
}

TEST_P(ProfileBindingTest, BindsBothPosesAndItsSelectAndSqueezeInputs) {
    // Points into the list Known gives and is read after the loop, so that list must outlive the
    // loop.
    const InteractionProfile* found = nullptr;
    for (const InteractionProfile& p : InteractionProfiles::Known()) {
        if (std::string(p.path) == GetParam().profile) {
            found = &p;
        }
    }
    // Must stop the test rather than only record a failure, since found is dereferenced below.
    ASSERT_NE(found, nullptr);
    EXPECT_STREQ(ComponentFor(*found, AppAction::Grip), "/input/grip/pose");
    EXPECT_STREQ(ComponentFor(*found, AppAction::Aim), "/input/aim/pose");
    EXPECT_STREQ(ComponentFor(*found, AppAction::Select), GetParam().select);
    // A null squeeze in the case demands that no binding for the action exists at all, as with the
    // simple controller.
    if (GetParam().squeeze) {
        EXPECT_STREQ(ComponentFor(*found, AppAction::Squeeze), GetParam().squeeze);
    } else {
        EXPECT_EQ(ComponentFor(*found, AppAction::Squeeze), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, ProfileBindingTest,
    testing::Values(
        BindingCase{"/interaction_profiles/khr/simple_controller", "/input/select/click", nullptr},
        BindingCase{"/interaction_profiles/oculus/touch_controller", "/input/trigger/value", "/input/squeeze/value"},
        BindingCase{"/interaction_profiles/meta/touch_controller_plus", "/input/trigger/value", "/input/squeeze/value"},
        BindingCase{"/interaction_profiles/facebook/touch_controller_pro", "/input/trigger/value",
                    "/input/squeeze/value"},
        BindingCase{"/interaction_profiles/bytedance/pico4_controller", "/input/trigger/value", "/input/squeeze/value"},
        BindingCase{"/interaction_profiles/bytedance/pico_neo3_controller", "/input/trigger/value",
                    "/input/squeeze/value"},
        BindingCase{"/interaction_profiles/ext/hand_interaction_ext", "/input/pinch_ext/value",
                    "/input/grasp_ext/value"}),
    // Named after the profile's vendor and name: "BytedancePico4Controller".
    [](const auto& info) {
        // Cuts the common prefix, then turns underscores into spaces:
        // ".../bytedance/pico4_controller" becomes "bytedance/pico4 controller". Each profile in
        // the table must start with that prefix, as its length is cut unchecked.
        std::string path = std::string(info.param.profile).substr(std::string_view("/interaction_profiles/").size());
        std::replace(path.begin(), path.end(), '_', ' ');
        return test::CaseName(path);
    });

TEST(InteractionProfilesTest, AReportedProfileMeansPico4Neo3OrAnotherController) {
    using pico::ControllerDevice;
    EXPECT_EQ(InteractionProfiles::DeviceOf("/interaction_profiles/bytedance/pico4_controller"),
              ControllerDevice::PICO4);
    EXPECT_EQ(InteractionProfiles::DeviceOf("/interaction_profiles/bytedance/pico_neo3_controller"),
              ControllerDevice::Neo3);
    // This profile is known and has bindings, but having those does not make it a PICO device.
    EXPECT_EQ(InteractionProfiles::DeviceOf("/interaction_profiles/oculus/touch_controller"),
              ControllerDevice::Unknown);
    EXPECT_EQ(InteractionProfiles::DeviceOf("/interaction_profiles/valve/index_controller"), ControllerDevice::Unknown);
    EXPECT_EQ(InteractionProfiles::DeviceOf(""), ControllerDevice::Unknown);
}

}  // namespace
}  // namespace obl::openxr
