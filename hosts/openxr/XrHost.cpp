/*
 * Runs an OpenXR session from start to end: it makes the instance, session, spaces and swapchains,
 * turns runtime events into session actions, and carries each frame from wait to submission.
 * Create does the setup in a fixed order, since each step needs handles from the one before. Per
 * frame, BeginFrame waits, begins and reads poses and input; EndFrame draws the eyes and submits
 * them with the same poses and display time. Optional features (hand tracking, depth, the video's
 * own layer) are settled during setup, and the host goes on without those it cannot have.
 */
#include "hosts/openxr/XrHost.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "engine/Log.h"
#include "hosts/openxr/FloorSpace.h"
#include "hosts/openxr/InteractionProfiles.h"
#include "hosts/openxr/RefreshRate.h"
#include "hosts/openxr/XrPose.h"
#include "hosts/openxr/XrResultName.h"

namespace obl::openxr {

namespace {

std::string Failed(const char* what, XrResult r) { return std::string(what) + " failed: " + XrResultName(r); }

// Names are compared whole and with case, as the runtime spells them.
bool Offered(const std::vector<XrExtensionProperties>& all, const char* name) {
    for (const XrExtensionProperties& p : all) {
        if (std::strcmp(p.extensionName, name) == 0) {
            return true;
        }
    }
    return false;
}

/// The loader's answers when it finds no runtime to load.
bool NoRuntime(XrResult r) {
    return r == XR_ERROR_RUNTIME_UNAVAILABLE || r == XR_ERROR_RUNTIME_FAILURE || r == XR_ERROR_INSTANCE_LOST;
}

std::string NoRuntimeFound(XrResult r) { return "no OpenXR runtime was found (" + XrResultName(r) + ")"; }

/// An API layer asked for by name (XR_ENABLE_API_LAYERS, as the loader
/// takes it) from a registry before XR_EXT_local_floor: such a layer (the
/// core validation layer of 1.0.20 among them) refuses the extension's space
/// type as an unknown value, so the floor comes from STAGE or LOCAL instead.
bool OlderLayerInTheWay() {
    // Unset and empty both mean that no layer was asked for by this variable.
    const char* asked = std::getenv("XR_ENABLE_API_LAYERS");
    if (!asked || !*asked) {
        return false;
    }
    uint32_t count = 0;
    if (XR_FAILED(xrEnumerateApiLayerProperties(0, &count, nullptr))) {
        return false;
    }
    // Each element needs its type set before the call, or the loader may refuse to fill it.
    std::vector<XrApiLayerProperties> layers(count, {XR_TYPE_API_LAYER_PROPERTIES});
    if (XR_FAILED(xrEnumerateApiLayerProperties(count, &count, layers.data()))) {
        return false;
    }
    // The second call may report fewer than the first; the rest would be blank entries.
    layers.resize(count);
    // Colons at both ends let a name match only as a whole: "A:B" becomes ":A:B:", which contains
    // ":B:" but not ":AB:".
    const std::string names = std::string(":") + asked + ":";
    for (const XrApiLayerProperties& layer : layers) {
        const bool on = names.find(std::string(":") + layer.layerName + ":") != std::string::npos;
        // The packed version has its major number in the highest bits, so a plain comparison
        // orders versions: 1.0.26 is below the limit, 1.0.27 is not.
        if (on && layer.specVersion < XR_MAKE_VERSION(1, 0, 27)) {
            Log::Info(std::string("obl: the API layer ") + layer.layerName + " predates " + kLocalFloorExtension +
                      "; the floor comes from STAGE or LOCAL");
            return true;
        }
    }
    return false;
}

}  // namespace

// If a step fails, the half-made host is destroyed on return, which is why the destructor checks
// its handles.
Result<std::unique_ptr<XrHost>> XrHost::Create(const XrHostOptions& options) {
    std::unique_ptr<XrHost> host(new XrHost(options));
    OBL_TRY(host->CreateInstance());
    OBL_TRY(host->CreateSession());
    return host;
}

// Takes things down in the reverse of their making: what belongs to the session goes before the
// session, the session before the Vulkan device it was bound to, and the instance last, as every
// other OpenXR handle descends from it.
XrHost::~XrHost() {
    _input.reset();
    _video.reset();
    if (_graphics) {
        // Only the swapchains go here; the rest of the graphics has to last until the session is
        // destroyed.
        _graphics->DestroySwapchains();
    }
    for (XrSpace space : {_space, _view}) {
        if (space != XR_NULL_HANDLE) {
            xrDestroySpace(space);
        }
    }
    if (_session != XR_NULL_HANDLE) {
        xrDestroySession(_session);
    }
    _graphics.reset();
    if (_instance != XR_NULL_HANDLE) {
        xrDestroyInstance(_instance);
    }
}

Result<void> XrHost::CreateInstance() {
    uint32_t count = 0;
    if (const XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, 0, &count, nullptr); XR_FAILED(r)) {
        return Unexpected(NoRuntime(r) ? NoRuntimeFound(r) : XrResultName(r));
    }
    std::vector<XrExtensionProperties> offered(count, {XR_TYPE_EXTENSION_PROPERTIES});
    if (const XrResult r = xrEnumerateInstanceExtensionProperties(nullptr, count, &count, offered.data());
        XR_FAILED(r)) {
        return Unexpected(Failed("xrEnumerateInstanceExtensionProperties", r));
    }
    offered.resize(count);
    // The one extension the host cannot do without: the Vulkan device is made through it.
    if (!Offered(offered, XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME)) {
        return Unexpected("the OpenXR runtime does not offer " XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME);
    }
    std::vector<const char*> extensions{XR_KHR_VULKAN_ENABLE2_EXTENSION_NAME};
    // Kept as a member because it is narrowed below, once the system says whether it can track
    // hands at all.
    _handTrackingOffered = Offered(offered, XR_EXT_HAND_TRACKING_EXTENSION_NAME);
    if (_handTrackingOffered) {
        extensions.push_back(XR_EXT_HAND_TRACKING_EXTENSION_NAME);
    }
    std::vector<const char*> wanted = InteractionProfiles::Extensions();
    wanted.push_back(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME);
    if (_options.videoLayer) {
        wanted.push_back(XR_KHR_COMPOSITION_LAYER_EQUIRECT2_EXTENSION_NAME);
    }
    wanted.push_back(XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME);
    if (!OlderLayerInTheWay()) {
        wanted.push_back(kLocalFloorExtension);
    }
    // xrCreateInstance fails as a whole on one unknown extension, so only offered names are passed
    // on; later steps ask Enabled which ones made it.
    for (const char* name : wanted) {
        if (Offered(offered, name)) {
            extensions.push_back(name);
        }
    }
    _enabled.assign(extensions.begin(), extensions.end());
    XrInstanceCreateInfo info{XR_TYPE_INSTANCE_CREATE_INFO};
    std::strcpy(info.applicationInfo.applicationName, "obl");
    std::strcpy(info.applicationInfo.engineName, "obl");
    // Asks for the 1.0 API, so anything newer has to come in as an extension.
    info.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.enabledExtensionNames = extensions.data();
    if (const XrResult r = xrCreateInstance(&info, &_instance); XR_FAILED(r)) {
        return Unexpected(NoRuntime(r) ? NoRuntimeFound(r) : Failed("xrCreateInstance", r));
    }
    XrSystemGetInfo system{XR_TYPE_SYSTEM_GET_INFO};
    system.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
    if (const XrResult r = xrGetSystem(_instance, &system, &_system); XR_FAILED(r)) {
        return Unexpected("the OpenXR runtime has no head-mounted display: " + XrResultName(r));
    }
    XrSystemHandTrackingPropertiesEXT hands{XR_TYPE_SYSTEM_HAND_TRACKING_PROPERTIES_EXT};
    XrSystemProperties properties{XR_TYPE_SYSTEM_PROPERTIES};
    if (_handTrackingOffered) {
        // The hand structure may be chained only when its extension is enabled.
        properties.next = &hands;
    }
    if (const XrResult r = xrGetSystemProperties(_instance, _system, &properties); XR_FAILED(r)) {
        return Unexpected(Failed("xrGetSystemProperties", r));
    }
    _systemName = properties.systemName;
    // The runtime may offer the extension while this headset has no hand tracking; both are
    // needed.
    _handTrackingOffered = _handTrackingOffered && hands.supportsHandTracking;
    return {};
}

Result<void> XrHost::CreateSession() {
    // Comes first because the session is created with the device's binding chained to its info.
    OBL_TRY(_graphics->CreateDevice(_instance, _system));
    XrSessionCreateInfo info{XR_TYPE_SESSION_CREATE_INFO};
    info.next = &_graphics->Binding();
    info.systemId = _system;
    if (const XrResult r = xrCreateSession(_instance, &info, &_session); XR_FAILED(r)) {
        return Unexpected("the OpenXR runtime refused the session: " + XrResultName(r));
    }
    // Needs the session, as the rates are asked for and requested on it.
    OBL_TRY(ChooseRefreshRate());
    _calls = XrFrameCalls::Runtime(_session);
    // The cycle works through the calls object that _calls owns, so replacing one means telling
    // the other; see WrapFrameCalls.
    _cycle.emplace(*_calls);
    OBL_TRY(CreateSpaces());
    OBL_TRY(_graphics->CreateSwapchains(_instance, _system, _session, _options.scale, _options.eyePixels));
    _input = OBL_TRY(
        XrInput::Create(_instance, _session, _handTrackingOffered, [this](const char* name) { return Enabled(name); }));
    if (!_handTrackingOffered) {
        Log::Info("obl: the OpenXR runtime has no hand tracking; controllers only");
    }
    if (!_graphics->Renders()) {
        // Not fatal: the session still runs and shows the background colour, and the two choices
        // below then do nothing.
        Log::Error("obl: the head view cannot be drawn on the runtime's Vulkan device (" + _graphics->RendererError() +
                   "); the eyes show a plain colour");
    }
    ChooseVideoLayer();
    ChooseDepth();
    return {};
}

// Depth comes from the renderer, so without one there is nothing to submit. A failure here costs
// only the depth, not the session.
void XrHost::ChooseDepth() {
    if (!Enabled(XR_KHR_COMPOSITION_LAYER_DEPTH_EXTENSION_NAME) || !_graphics->Renders()) {
        return;
    }
    if (const Result<void> made = _graphics->CreateDepthSwapchains(_session); !made) {
        Log::Warning("obl: the eyes go to the OpenXR compositor without their depth: " + made.error());
        return;
    }
    Log::Info("obl: the eyes' depth goes to the OpenXR compositor with them (XR_KHR_composition_layer_depth)");
}

// Gives the video its own layer when there is a renderer, the option is on and the extension is
// enabled; otherwise _video stays null and UpdateVideo answers false, so the eyes draw the video
// themselves.
void XrHost::ChooseVideoLayer() {
    if (!_graphics->Renders()) {
        // Silent, as CreateSession has already logged why nothing is drawn.
        return;
    }
    if (!_options.videoLayer) {
        Log::Info("obl: the 360° video is drawn into the eye images (its own layer is switched off)");
        return;
    }
    if (!Enabled(XR_KHR_COMPOSITION_LAYER_EQUIRECT2_EXTENSION_NAME)) {
        Log::Info(
            "obl: the 360° video is drawn into the eye images (the OpenXR runtime does not offer "
            "XR_KHR_composition_layer_equirect2)");
        return;
    }
    _video = std::make_unique<XrVideoLayer>(_session, _graphics->Format(), *_graphics->Renderer());
    Log::Info(
        "obl: the 360° video goes to the OpenXR compositor as a layer of its own "
        "(XR_KHR_composition_layer_equirect2)");
}

// True when this frame's video goes out as its own layer. On false the caller must draw the whole
// scene into the eyes, or the video would be missing.
bool XrHost::UpdateVideo(const view::HeadView& scene) {
    if (!_video || !scene.surface) {
        return false;
    }
    if (const Result<void> updated = _video->Update(scene); !updated) {
        // The eyes can still show it, as without the extension.
        Log::Warning("obl: the 360° video's own layer failed (" + updated.error() +
                     "); the video is drawn into the eye images from now on");
        // Dropped for the rest of the run, so the warning comes once and the failing update is not
        // tried again each frame.
        _video.reset();
        return false;
    }
    return _video->Holds();
}

// An error from RefreshRate::Choose ends the setup, while a runtime that refuses the chosen rate
// only causes a warning and keeps its own.
Result<void> XrHost::ChooseRefreshRate() {
    std::vector<float> offered;
    PFN_xrRequestDisplayRefreshRateFB request = nullptr;
    if (Enabled(XR_FB_DISPLAY_REFRESH_RATE_EXTENSION_NAME)) {
        PFN_xrEnumerateDisplayRefreshRatesFB enumerate = nullptr;
        // Extension functions are not exported by the loader and have to be looked up; a failed
        // lookup leaves the pointer null.
        xrGetInstanceProcAddr(_instance, "xrEnumerateDisplayRefreshRatesFB",
                              reinterpret_cast<PFN_xrVoidFunction*>(&enumerate));
        xrGetInstanceProcAddr(_instance, "xrRequestDisplayRefreshRateFB",
                              reinterpret_cast<PFN_xrVoidFunction*>(&request));
        uint32_t count = 0;
        // The list is filled only when both functions were found; otherwise it stays empty.
        if (enumerate && request && XR_SUCCEEDED(enumerate(_session, 0, &count, nullptr))) {
            offered.resize(count);
            if (XR_FAILED(enumerate(_session, count, &count, offered.data()))) {
                // A failed second call empties the list, so that no zeroes left by the resize pass
                // for rates.
                count = 0;
            }
            offered.resize(count);
        }
    }
    const std::optional<float> chosen = OBL_TRY(RefreshRate::Choose(offered, _options.refreshRate));
    if (!chosen) {
        return {};
    }
    if (const XrResult r = request(_session, *chosen); XR_FAILED(r)) {
        Log::Warning("obl: the OpenXR runtime refused the refresh rate: " + XrResultName(r));
        return {};
    }
    Log::Info("obl: display refresh rate " + RefreshRate::List({*chosen}) + " (the OpenXR runtime offers " +
              RefreshRate::List(offered) + ")");
    return {};
}

Result<void> XrHost::CreateSpaces() {
    uint32_t count = 0;
    if (const XrResult r = xrEnumerateReferenceSpaces(_session, 0, &count, nullptr); XR_FAILED(r)) {
        return Unexpected(Failed("xrEnumerateReferenceSpaces", r));
    }
    std::vector<XrReferenceSpaceType> types(count);
    if (const XrResult r = xrEnumerateReferenceSpaces(_session, count, &count, types.data()); XR_FAILED(r)) {
        return Unexpected(Failed("xrEnumerateReferenceSpaces", r));
    }
    types.resize(count);
    // Picks the space from those the runtime listed, and the lift that goes with it.
    const FloorSpace floor = FloorSpace::Choose(Enabled(kLocalFloorExtension), types, _options.standingHeight);
    XrReferenceSpaceCreateInfo info{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
    info.referenceSpaceType = floor.type;
    // The identity rotation; the zeroed quaternion would be refused as an invalid pose.
    info.poseInReferenceSpace.orientation.w = 1.0f;
    _lift = floor.lift;
    // Lowers the origin by the lift, so heights read higher by it: with a lift of 1.6, a head at 0
    // in the runtime's space is at 1.6 in this one.
    info.poseInReferenceSpace.position.y = -_lift;
    Log::Info("obl: the floor is the OpenXR runtime's " + floor.Describe());
    if (const XrResult r = xrCreateReferenceSpace(_session, &info, &_space); XR_FAILED(r)) {
        return Unexpected(Failed("xrCreateReferenceSpace", r));
    }
    info.referenceSpaceType = XR_REFERENCE_SPACE_TYPE_VIEW;
    // The info is used again for the head's own space, which must not carry the floor's offset.
    info.poseInReferenceSpace.position.y = 0.0f;
    if (const XrResult r = xrCreateReferenceSpace(_session, &info, &_view); XR_FAILED(r)) {
        return Unexpected(Failed("xrCreateReferenceSpace", r));
    }
    return {};
}

bool XrHost::Enabled(const char* extension) const {
    return std::find(_enabled.begin(), _enabled.end(), extension) != _enabled.end();
}

// Empties the runtime's queue and sums it up in one Events. Session state changes are acted on at
// once through Carry, so xrBeginSession and xrEndSession are called from here.
XrHost::Events XrHost::Poll() {
    Events events;
    for (;;) {
        // Made anew each round, since the runtime overwrites the type that has to be set on entry.
        XrEventDataBuffer event{XR_TYPE_EVENT_DATA_BUFFER};
        const XrResult r = xrPollEvent(_instance, &event);
        // An empty queue is a success code, so XR_FAILED would not stop the loop.
        if (r == XR_EVENT_UNAVAILABLE) {
            break;
        }
        if (XR_FAILED(r)) {
            events.lost = Failed("xrPollEvent", r);
            break;
        }
        switch (event.type) {
            case XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED: {
                // Event structures share their leading type and next fields, so the buffer may be
                // read as the one its type names.
                const auto& changed = reinterpret_cast<const XrEventDataSessionStateChanged&>(event);
                Carry(_states.Enter(changed.state), events);
                break;
            }
            case XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING:
                // The break leaves only the switch; the events still queued are read as well.
                events.lost = "the OpenXR runtime is going away";
                break;
            case XR_TYPE_EVENT_DATA_REFERENCE_SPACE_CHANGE_PENDING:
                events.recentred = true;
                break;
            case XR_TYPE_EVENT_DATA_INTERACTION_PROFILE_CHANGED:
                if (_input) {
                    _input->ProfileChanged();
                }
                break;
            default:
                break;
        }
    }
    return events;
}

// Makes the runtime calls that the actions ask for and passes every action on to the caller, also
// one whose call failed; events.lost then tells of the failure.
void XrHost::Carry(const std::vector<SessionAction>& actions, Events& events) {
    for (const SessionAction action : actions) {
        if (action == SessionAction::BeginSession) {
            XrSessionBeginInfo begin{XR_TYPE_SESSION_BEGIN_INFO};
            // The stereo configuration has two views, which is what the arrays of two throughout
            // the frame code rely on.
            begin.primaryViewConfigurationType = XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO;
            if (const XrResult r = xrBeginSession(_session, &begin); XR_FAILED(r)) {
                events.lost = Failed("xrBeginSession", r);
            }
        } else if (action == SessionAction::EndSession) {
            if (const XrResult r = xrEndSession(_session); XR_FAILED(r)) {
                events.lost = Failed("xrEndSession", r);
            }
        }
        events.actions.push_back(action);
    }
}

void XrHost::RequestExit() {
    // xrRequestExitSession is an error on a session that is not running. The end itself comes
    // later, as state changes read by Poll.
    if (_session != XR_NULL_HANDLE && Running()) {
        // A refusal leaves the session running; the run loop's grace time
        // then ends the run without the runtime.
        if (const XrResult r = xrRequestExitSession(_session); XR_FAILED(r)) {
            Log::Warning("obl: the OpenXR runtime refused to end the session: " + XrResultName(r));
        }
    }
}

// Locates the head's own space in the floor space at the given time, so the pose is the one
// predicted for display, not the current one.
TrackedPose XrHost::Head(XrTime time) const {
    XrSpaceLocation location{XR_TYPE_SPACE_LOCATION};
    TrackedPose head;
    if (XR_FAILED(xrLocateSpace(_view, _space, time, &location))) {
        return head;
    }
    head.valid = (location.locationFlags & XR_SPACE_LOCATION_ORIENTATION_VALID_BIT) != 0;
    head.position = ToEngine(location.pose.position);
    head.rotation = ToEngine(location.pose.orientation);
    return head;
}

// Counts only time this thread spends on a processor: a wait that sleeps adds almost nothing, one
// that spins adds its full length.
double XrHost::ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The clock's start is arbitrary, so only differences between two readings mean anything.
double XrHost::SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::optional<FrameStop> XrHost::BeginFrame(Frame& frame) {
    XrFrameCycle::Began began;
    // Taken right around the wait, so that waitCpuSeconds shows what the wait itself cost.
    const double cpuBefore = ThreadCpuSeconds();
    std::optional<FrameStop> stop = _cycle->Wait(began);
    frame.waitCpuSeconds = ThreadCpuSeconds() - cpuBefore;
    frame.waitReturnedAt = SteadySeconds();
    // Begin runs only if the wait gave no stop; a stop from either leaves the rest of the frame
    // unfilled.
    if (stop || (stop = _cycle->Begin(_space, began))) {
        return stop;
    }
    // Kept for Submit, because xrEndFrame has to name the display time that the wait predicted.
    _frameTime = began.displayTime;
    // XrTime is in nanoseconds: 2500000000 becomes 2.5 seconds.
    frame.displaySeconds = static_cast<double>(began.displayTime) * 1e-9;
    frame.shouldRender = began.shouldRender;
    frame.viewsValid = began.viewsValid;
    frame.discardedEarlier = began.discardedEarlier;
    for (std::size_t i = 0; i < 2; ++i) {
        const XrView& v = began.views[i];
        // The pose goes to the engine's axes, while the field of view stays as the runtime gave
        // it, ready to be handed back in Submit.
        frame.views[i] = {ToEngine(v.pose.position), ToEngine(v.pose.orientation), v.fov};
    }
    // Head and input are read for the same moment as the views, so that all of them agree when the
    // frame is shown.
    frame.input.head = Head(began.displayTime);
    _input->Read(_space, began.displayTime, Focused(), frame.input);
    return std::nullopt;
}

// The wrapper takes over the present calls and returns what is used in their place. Call it
// between frames and after Create, since it needs the cycle.
void XrHost::WrapFrameCalls(const std::function<std::unique_ptr<XrFrameCalls>(std::unique_ptr<XrFrameCalls>)>& wrap) {
    _calls = wrap(std::move(_calls));
    // The cycle must be pointed at the new object before its next call.
    _cycle->Calls(*_calls);
}

// Draws the eyes and submits them. The order matters: the video is updated first, since its
// outcome decides what the eyes draw, and the images have to be drawn and released before the
// frame that shows them is ended.
std::optional<FrameStop> XrHost::EndFrame(const Frame& frame, const view::HeadView* scene, Color background,
                                          XrSnapshot* snapshot) {
    if (!frame.Draws()) {
        // A frame that has begun must still be ended, even with nothing to show.
        return Submit(frame, std::nullopt);
    }
    // Short-circuits without a scene, so where layered is true, scene and _video are both set.
    const bool layered = scene && UpdateVideo(*scene);
    std::array<view::EyeView, 2> eyeViews;
    for (std::size_t i = 0; i < 2; ++i) {
        const XrFovf& f = frame.views[i].fov;
        eyeViews[i] = {
            frame.views[i].position, frame.views[i].rotation, {f.angleLeft, f.angleRight, f.angleUp, f.angleDown}};
    }
    // With its own layer the video must stay out of the eye images, or it would be shown twice.
    const view::VulkanScenePart part = layered ? view::VulkanScenePart::kAboveSurface : view::VulkanScenePart::kWhole;
    if (Result<void> drawn =
            _graphics->DrawEyes(scene, eyeViews, background, snapshot ? &snapshot->eyes : nullptr, part);
        !drawn) {
        return FrameStop{false, std::move(drawn).error()};
    }
    if (auto stop = Submit(frame, layered ? _video->Layer(_space, scene->surfaceRotation) : std::nullopt)) {
        return stop;
    }
    // Only a layered video is read back apart; otherwise the eye pictures already contain it. The
    // eye views go along, as they tell how each eye looked at it.
    if (snapshot && layered) {
        snapshot->video = XrSnapshot::Video{_video->ReadBack(*scene), scene->surfaceRotation, eyeViews};
    }
    return std::nullopt;
}

// Builds the layers and ends the frame. The structures point at one another and at local arrays,
// so all of them have to live until End returns.
std::optional<FrameStop> XrHost::Submit(const Frame& frame,
                                        const std::optional<XrCompositionLayerEquirect2KHR>& video) {
    std::array<XrCompositionLayerProjectionView, 2> views{
        {{XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}, {XR_TYPE_COMPOSITION_LAYER_PROJECTION_VIEW}}};
    const XrDepthSwapchains* depth = _graphics->DrawnDepth();
    // Declared outside the loop because each view's next pointer refers to its element until the
    // frame is ended.
    std::array<XrCompositionLayerDepthInfoKHR, 2> depthInfo{};
    for (std::size_t i = 0; i < 2; ++i) {
        if (depth) {
            depthInfo[i] = depth->Info(i);
            views[i].next = &depthInfo[i];
        }
        const XrGraphics::Eye& eye = _graphics->Eyes()[i];
        // The poses the eyes were drawn with, turned back to OpenXR's axes; the compositor
        // corrects for head movement from these, so other values would make the picture swim.
        views[i].pose = {ToOpenXr(frame.views[i].rotation), ToOpenXr(frame.views[i].position)};
        views[i].fov = frame.views[i].fov;
        views[i].subImage.swapchain = eye.swapchain;
        views[i].subImage.imageRect = {{0, 0}, {eye.width, eye.height}};
    }
    XrCompositionLayerProjection layer{XR_TYPE_COMPOSITION_LAYER_PROJECTION};
    // Over the video, what nothing covers lets it through.
    layer.layerFlags = video ? XR_COMPOSITION_LAYER_BLEND_TEXTURE_SOURCE_ALPHA_BIT : 0;
    layer.space = _space;
    layer.viewCount = 2;
    layer.views = views.data();
    // The compositor draws layers in list order, each over the last, so the video has to come
    // before the eyes.
    std::vector<const XrCompositionLayerBaseHeader*> layers;
    if (video) {
        layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&*video));
    }
    layers.push_back(reinterpret_cast<const XrCompositionLayerBaseHeader*>(&layer));
    XrFrameEndInfo end{XR_TYPE_FRAME_END_INFO};
    end.displayTime = _frameTime;
    end.environmentBlendMode = XR_ENVIRONMENT_BLEND_MODE_OPAQUE;
    // Zero layers ends the frame with nothing shown, so eye images that were not drawn this time
    // are not submitted.
    end.layerCount = frame.Draws() ? static_cast<uint32_t>(layers.size()) : 0;
    end.layers = frame.Draws() ? layers.data() : nullptr;
    return _cycle->End(end);
}

}  // namespace obl::openxr
