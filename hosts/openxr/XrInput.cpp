/*
 * Sets up the two hands' actions with the OpenXR runtime and turns their state into an
 * XrFrameInput on each read. The set-up has one order: the actions, their suggested bindings, then
 * the attach with the pose spaces, because OpenXR takes no further actions or bindings for a set
 * once it is attached. Read syncs that set, locates the spaces and joints at one time and brings
 * the poses into the engine's coordinates. Index 0 is the left hand and 1 the right throughout,
 * and the profile strings ProfileChanged stores are what Read derives the controller's device
 * from.
 */
#include "hosts/openxr/XrInput.h"

#include <cstring>
#include <vector>

#include "engine/Log.h"
#include "hosts/openxr/InteractionProfiles.h"
#include "hosts/openxr/XrPose.h"
#include "hosts/openxr/XrResultName.h"

namespace obl::openxr {

namespace {

// Suggest appends a binding's component straight to one of these, with no separator of its own.
constexpr const char* kHandPaths[2] = {"/user/hand/left", "/user/hand/right"};

// The paths are the app's own, well formed; a path the runtime refuses
// stays XR_NULL_PATH, which the call it goes into refuses by name.
XrPath PathOf(XrInstance instance, const std::string& text) {
    XrPath path = XR_NULL_PATH;
    if (XR_FAILED(xrStringToPath(instance, text.c_str(), &path))) {
        return XR_NULL_PATH;
    }
    return path;
}

Unexpected<std::string> Failed(const char* what, XrResult r) {
    return Unexpected(std::string(what) + " failed: " + XrResultName(r));
}

// Both hands share one action and are told apart by subaction path, so `hands` must be filled in
// before this runs. The returned handle counts only where `result` is a success.
XrAction MakeAction(XrActionSet set, const char* name, const char* label, XrActionType type,
                    const std::array<XrPath, 2>& hands, XrResult& result) {
    XrActionCreateInfo info{XR_TYPE_ACTION_CREATE_INFO};
    // The struct starts zeroed and the copy stops one short of the array, so the last byte stays
    // the terminator even for a name that had to be cut.
    std::strncpy(info.actionName, name, XR_MAX_ACTION_NAME_SIZE - 1);
    std::strncpy(info.localizedActionName, label, XR_MAX_LOCALIZED_ACTION_NAME_SIZE - 1);
    info.actionType = type;
    info.countSubactionPaths = 2;
    info.subactionPaths = hands.data();
    XrAction action = XR_NULL_HANDLE;
    result = xrCreateAction(set, &info, &action);
    return action;
}

// A failed locate returns the default TrackedPose, with no error passed on. Otherwise the numbers
// are copied even where `valid` is false, so a reader has to check `valid` first.
TrackedPose Located(XrSpace what, XrSpace base, XrTime time) {
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    TrackedPose pose;
    if (XR_FAILED(xrLocateSpace(what, base, time, &location))) {
        return pose;
    }
    constexpr XrSpaceLocationFlags kBoth =
        XR_SPACE_LOCATION_POSITION_VALID_BIT | XR_SPACE_LOCATION_ORIENTATION_VALID_BIT;
    // Comparing with the whole mask asks for both bits; a test for non-zero would also accept a
    // position without an orientation.
    pose.valid = (location.locationFlags & kBoth) == kBoth;
    // Mirrors z: a point at (0, 1.6, -2), two metres ahead in OpenXR, becomes (0, 1.6, 2), two
    // metres ahead in the engine.
    pose.position = ToEngine(location.pose.position);
    pose.rotation = ToEngine(location.pose.orientation);
    return pose;
}

}  // namespace

Result<std::unique_ptr<XrInput>> XrInput::Create(XrInstance instance, XrSession session, bool handTracking,
                                                 const std::function<bool(const char*)>& enabled) {
    // Owns what is made so far, so that a refusal part way leaves nothing behind.
    auto input = std::make_unique<XrInput>();
    // The steps below take both handles from the members, so these come before the first of them.
    input->_session = session;
    input->_instance = instance;
    OBL_TRY(input->MakeActions());
    OBL_TRY(input->Suggest(enabled));
    OBL_TRY(input->Attach());
    // Left out, the trackers stay XR_NULL_HANDLE, which is how HandTracking() and ReadHand know
    // there are none.
    if (handTracking) {
        OBL_TRY(input->MakeHandTrackers());
    }
    return input;
}

// Makes the set, then the hand paths, then the actions: each action names both paths as its
// subactions, and Attach and FloatState use the same paths later.
Result<void> XrInput::MakeActions() {
    XrActionSetCreateInfo setInfo{XR_TYPE_ACTION_SET_CREATE_INFO};
    std::strcpy(setInfo.actionSetName, "obl");
    std::strcpy(setInfo.localizedActionSetName, "obl");
    if (const XrResult r = xrCreateActionSet(_instance, &setInfo, &_set); XR_FAILED(r)) {
        return Failed("xrCreateActionSet", r);
    }
    for (int i = 0; i < 2; ++i) {
        _handPaths[static_cast<std::size_t>(i)] = PathOf(_instance, kHandPaths[i]);
    }
    // `r` carries the outcome from one action to the next. Each is made only if the one before
    // succeeded, so the first refusal is the one reported.
    XrResult r = XR_SUCCESS;
    _grip = MakeAction(_set, "grip_pose", "Grip pose", XR_ACTION_TYPE_POSE_INPUT, _handPaths, r);
    if (XR_SUCCEEDED(r)) {
        _aim = MakeAction(_set, "aim_pose", "Aim pose", XR_ACTION_TYPE_POSE_INPUT, _handPaths, r);
    }
    if (XR_SUCCEEDED(r)) {
        // A float action can also be bound to a plain button, which the runtime then reports as
        // 0.0 or 1.0, so one action serves triggers and clicks alike.
        _select = MakeAction(_set, "select", "Select", XR_ACTION_TYPE_FLOAT_INPUT, _handPaths, r);
    }
    if (XR_SUCCEEDED(r)) {
        _squeeze = MakeAction(_set, "squeeze", "Squeeze", XR_ACTION_TYPE_FLOAT_INPUT, _handPaths, r);
    }
    if (XR_FAILED(r)) {
        return Failed("xrCreateAction", r);
    }
    return {};
}

// Attaches the set, which OpenXR allows once per session, then makes a grip and an aim space for
// each hand, which Read locates like any other space.
Result<void> XrInput::Attach() {
    XrSessionActionSetsAttachInfo attach{XR_TYPE_SESSION_ACTION_SETS_ATTACH_INFO};
    attach.countActionSets = 1;
    attach.actionSets = &_set;
    if (const XrResult r = xrAttachSessionActionSets(_session, &attach); XR_FAILED(r)) {
        return Failed("xrAttachSessionActionSets", r);
    }
    for (std::size_t i = 0; i < 2; ++i) {
        XrActionSpaceCreateInfo space{XR_TYPE_ACTION_SPACE_CREATE_INFO};
        space.subactionPath = _handPaths[i];
        // A zeroed quaternion is no rotation and the runtime would refuse the pose; w = 1 makes it
        // the identity, so the space sits exactly on the action's pose.
        space.poseInActionSpace.orientation.w = 1.0f;
        space.action = _grip;
        if (const XrResult r = xrCreateActionSpace(_session, &space, &_gripSpaces[i]); XR_FAILED(r)) {
            return Failed("xrCreateActionSpace", r);
        }
        // The same struct serves again: the hand and the offset stay, only the action changes.
        space.action = _aim;
        if (const XrResult r = xrCreateActionSpace(_session, &space, &_aimSpaces[i]); XR_FAILED(r)) {
            return Failed("xrCreateActionSpace", r);
        }
    }
    return {};
}

// The loader does not export an extension's functions, so they are looked up through the instance
// before any tracker is made.
Result<void> XrInput::MakeHandTrackers() {
    xrGetInstanceProcAddr(_instance, "xrCreateHandTrackerEXT", reinterpret_cast<PFN_xrVoidFunction*>(&_createHand));
    xrGetInstanceProcAddr(_instance, "xrDestroyHandTrackerEXT", reinterpret_cast<PFN_xrVoidFunction*>(&_destroyHand));
    xrGetInstanceProcAddr(_instance, "xrLocateHandJointsEXT", reinterpret_cast<PFN_xrVoidFunction*>(&_locateHand));
    // The pointers start null, so a failed lookup shows here without checking each result. The
    // destroy function is required up front because the destructor calls it for each tracker made.
    if (!_createHand || !_destroyHand || !_locateHand) {
        return Unexpected("XR_EXT_hand_tracking is offered but its functions are missing");
    }
    for (std::size_t i = 0; i < 2; ++i) {
        XrHandTrackerCreateInfoEXT info{XR_TYPE_HAND_TRACKER_CREATE_INFO_EXT};
        info.hand = i == 0 ? XR_HAND_LEFT_EXT : XR_HAND_RIGHT_EXT;
        // ReadHand passes HandFrame::JointCount with its locate call, and that has to equal the
        // number of joints in this set.
        info.handJointSet = XR_HAND_JOINT_SET_DEFAULT_EXT;
        if (const XrResult r = _createHand(_session, &info, &_hands[i]); XR_FAILED(r)) {
            return Failed("xrCreateHandTrackerEXT", r);
        }
    }
    return {};
}

// Makes one call per profile, since OpenXR keeps the bindings of each profile apart. Every binding
// is listed once per hand, so a profile with 6 bindings suggests 12 paths.
Result<void> XrInput::Suggest(const std::function<bool(const char*)>& enabled) {
    const auto actionOf = [&](AppAction a) {
        switch (a) {
            case AppAction::Grip:
                return _grip;
            case AppAction::Aim:
                return _aim;
            case AppAction::Select:
                return _select;
            case AppAction::Squeeze:
                return _squeeze;
        }
        // Reached only by a value outside the four cases; the null action then goes to the runtime
        // with the binding.
        return XrAction{XR_NULL_HANDLE};
    };
    for (const InteractionProfile* profile : InteractionProfiles::Suggested(enabled)) {
        std::vector<XrActionSuggestedBinding> suggested;
        for (const ProfileBinding& binding : profile->bindings) {
            for (const char* hand : kHandPaths) {
                suggested.push_back(
                    {actionOf(binding.action), PathOf(_instance, std::string(hand) + binding.component)});
            }
        }
        XrInteractionProfileSuggestedBinding info{XR_TYPE_INTERACTION_PROFILE_SUGGESTED_BINDING};
        info.interactionProfile = PathOf(_instance, profile->path);
        info.countSuggestedBindings = static_cast<uint32_t>(suggested.size());
        info.suggestedBindings = suggested.data();
        const XrResult s = xrSuggestInteractionProfileBindings(_instance, &info);
        // A refused profile that needs no extension fails the whole set-up.
        if (XR_FAILED(s) && !profile->extension) {
            return Failed("xrSuggestInteractionProfileBindings", s);
        }
        // A vendor's profile the runtime turns down leaves the others to work.
        if (XR_FAILED(s)) {
            Log::Warning(std::string("obl: the OpenXR runtime refused the bindings for ") + profile->path + ": " +
                         XrResultName(s));
        }
    }
    return {};
}

// Reads both hands again and stores and logs only a real difference, so calling it without a
// change does nothing.
void XrInput::ProfileChanged() {
    static constexpr const char* kSides[2] = {"left", "right"};
    for (std::size_t i = 0; i < 2; ++i) {
        XrInteractionProfileState state{XR_TYPE_INTERACTION_PROFILE_STATE};
        // A failed query keeps the profile last known for that hand.
        if (XR_FAILED(xrGetCurrentInteractionProfile(_session, _handPaths[i], &state))) {
            continue;
        }
        std::string path;
        // A null path means the hand has no profile. `path` then stays empty, which clears the
        // stored one below; a path that cannot be turned into text ends the same way.
        if (state.interactionProfile != XR_NULL_PATH) {
            char text[XR_MAX_PATH_LENGTH] = {};
            uint32_t length = 0;
            if (XR_SUCCEEDED(xrPathToString(_instance, state.interactionProfile, sizeof text, &length, text))) {
                path = text;
            }
        }
        if (path == _profiles[i]) {
            continue;
        }
        _profiles[i] = path;
        Log::Info(path.empty()
                      ? std::string("obl: the ") + kSides[i] + " hand has no interaction profile"
                      : std::string("obl: the ") + kSides[i] + " hand's interaction profile is " + path +
                            " (PICO controller type " + pico::ToString(InteractionProfiles::DeviceOf(path)) + ")");
    }
}

// Also runs for a set-up that stopped part way, hence the null checks. The trackers and spaces
// belong to the session, so this must run before the session is destroyed.
XrInput::~XrInput() {
    for (std::size_t i = 0; i < 2; ++i) {
        if (_hands[i] != XR_NULL_HANDLE) {
            _destroyHand(_hands[i]);
        }
        if (_gripSpaces[i] != XR_NULL_HANDLE) {
            xrDestroySpace(_gripSpaces[i]);
        }
        if (_aimSpaces[i] != XR_NULL_HANDLE) {
            xrDestroySpace(_aimSpaces[i]);
        }
    }
    // Destroying the set destroys its actions.
    if (_set != XR_NULL_HANDLE) {
        xrDestroyActionSet(_set);
    }
}

// Only select and squeeze depend on focus; the poses and the hands are located either way, so they
// keep moving while another app's overlay has the input.
void XrInput::Read(XrSpace space, XrTime time, bool focused, XrFrameInput& frame) {
    if (focused) {
        // The null subaction path syncs the actions for both hands at once.
        XrActiveActionSet active{_set, XR_NULL_PATH};
        XrActionsSyncInfo sync{XR_TYPE_ACTIONS_SYNC_INFO};
        sync.countActiveActionSets = 1;
        sync.activeActionSets = &active;
        // Focus lost since the frame began (XR_SESSION_NOT_FOCUSED, a
        // success code) or a failed sync: nothing is pressed this frame.
        if (xrSyncActions(_session, &sync) != XR_SUCCESS) {
            focused = false;
        }
    }
    for (int i = 0; i < 2; ++i) {
        ReadController(i, space, time, focused, frame.controllers[static_cast<std::size_t>(i)]);
        ReadHand(i, space, time, frame.hands[static_cast<std::size_t>(i)]);
    }
    // The right hand's profile decides and the left's counts only where the right has none. With
    // neither, the device is left empty rather than guessed.
    const std::string& reported = _profiles[1].empty() ? _profiles[0] : _profiles[1];
    frame.controllerDevice = reported.empty()
                                 ? std::nullopt
                                 : std::optional<pico::ControllerDevice>(InteractionProfiles::DeviceOf(reported));
}

// Gives 0 where the action is inactive, as when no controller is bound to it, so a hand that is
// switched off reads as not pressed.
float XrInput::FloatState(XrAction action, int hand) const {
    XrActionStateGetInfo info{XR_TYPE_ACTION_STATE_GET_INFO};
    info.action = action;
    info.subactionPath = _handPaths[static_cast<std::size_t>(hand)];
    XrActionStateFloat state{XR_TYPE_ACTION_STATE_FLOAT};
    if (XR_FAILED(xrGetActionStateFloat(_session, &info, &state)) || !state.isActive) {
        return 0.0f;
    }
    return state.currentState;
}

void XrInput::ReadController(int hand, XrSpace space, XrTime time, bool focused, ControllerFrame& out) {
    const auto i = static_cast<std::size_t>(hand);
    out.grip = Located(_gripSpaces[i], space, time);
    out.aim = Located(_aimSpaces[i], space, time);
    // The runtime hands out the values of the last sync, and without focus there was none this
    // frame: a trigger held as focus went could otherwise read as still pressed.
    out.select = focused ? FloatState(_select, hand) : 0.0f;
    out.squeeze = focused ? FloatState(_squeeze, hand) : 0.0f;
}

// Locates all of a hand's joints in one call, into an array on the stack.
void XrInput::ReadHand(int hand, XrSpace space, XrTime time, HandFrame& out) {
    // Cleared first, so that each early return leaves the hand inactive. The joints then keep
    // their earlier values and mean nothing until `active` is true.
    out.active = false;
    const XrHandTrackerEXT tracker = _hands[static_cast<std::size_t>(hand)];
    if (tracker == XR_NULL_HANDLE) {
        return;
    }
    std::array<XrHandJointLocationEXT, HandFrame::JointCount> joints{};
    XrHandJointLocationsEXT locations{XR_TYPE_HAND_JOINT_LOCATIONS_EXT};
    locations.jointCount = HandFrame::JointCount;
    locations.jointLocations = joints.data();
    XrHandJointsLocateInfoEXT info{XR_TYPE_HAND_JOINTS_LOCATE_INFO_EXT};
    info.baseSpace = space;
    info.time = time;
    // The call can succeed with the hand out of sight; `isActive` tells that apart.
    if (XR_FAILED(_locateHand(tracker, &info, &locations)) || !locations.isActive) {
        return;
    }
    out.active = true;
    for (std::size_t j = 0; j < joints.size(); ++j) {
        const XrHandJointLocationEXT& joint = joints[j];
        // Unlike Located, a joint needs only its position to count as valid; its rotation is
        // copied whether or not the runtime vouches for it.
        out.joints[j].valid = (joint.locationFlags & XR_SPACE_LOCATION_POSITION_VALID_BIT) != 0;
        out.joints[j].position = ToEngine(joint.pose.position);
        out.joints[j].rotation = ToEngine(joint.pose.orientation);
    }
}

}  // namespace obl::openxr
