#pragma once
// The app's OpenXR session: instance (XR_KHR_vulkan_enable2, and
// XR_EXT_hand_tracking where offered), the head-mounted system, the session
// over the runtime's Vulkan device, the reference space (FloorSpace: the
// floor stays at y 0), two swapchains, the
// actions, and the frame: xrWaitFrame, xrBeginFrame, the views and the
// input located at the predicted display time, then at xrEndFrame the
// video's own equirect layer where there is one (XrVideoLayer) and the
// projection layer over it, with the eyes' depth where the runtime takes it
// (XR_KHR_composition_layer_depth). The session's states come back as SessionActions for the
// caller to carry out (the translator decides them). Main thread only.

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "hosts/openxr/SessionStateTranslator.h"
#include "hosts/openxr/XrFrameCalls.h"
#include "hosts/openxr/XrFrameCycle.h"
#include "hosts/openxr/XrFrameInput.h"
#include "hosts/openxr/XrGraphics.h"
#include "hosts/openxr/XrInput.h"
#include "hosts/openxr/XrSnapshot.h"
#include "hosts/openxr/XrVideoLayer.h"

namespace obl::openxr {

struct XrHostOptions {
    /// Times the runtime's recommended eye size.
    float scale = 1.0f;
    /// Each eye's size in pixels instead, as a headset's.
    std::optional<std::array<int, 2>> eyePixels;
    /// Added to a LOCAL space's height, where the runtime has neither
    /// LOCAL_FLOOR nor STAGE.
    float standingHeight = 1.6f;
    /// The display refresh rate to ask for (Hz); none: the highest of 72
    /// and 90 the runtime lists (RefreshRate).
    std::optional<float> refreshRate;
    /// The 360° video as the compositor's own layer where the runtime offers
    /// XR_KHR_composition_layer_equirect2; else drawn into the eye images.
    bool videoLayer = true;
};

/// One view of a frame, in the engine's coordinates, with OpenXR's four angles (radians).
struct EyeView {
    Vec3 position = Vec3::Zero();
    Quat rotation = Quat::Identity();
    XrFovf fov{};
};

class XrHost {
public:
    /// The host with its session, or why it could not start ("no OpenXR
    /// runtime was found (…)", a refused session with the result code's name).
    static Result<std::unique_ptr<XrHost>> Create(const XrHostOptions& options);
    ~XrHost();
    XrHost(const XrHost&) = delete;
    XrHost& operator=(const XrHost&) = delete;

    struct Events {
        std::vector<SessionAction> actions;
        /// The runtime moved the reference space (a recentre).
        bool recentred = false;
        /// The runtime is going away or failed: the run ends with an error.
        std::optional<std::string> lost;
    };
    /// Drains the runtime's events, begins and ends the session as they say.
    Events Poll();
    bool Running() const { return _states.Running(); }
    bool Focused() const { return _states.State() == XR_SESSION_STATE_FOCUSED; }
    /// Asks the runtime to end the session; EndRun comes back once it has.
    void RequestExit();

    struct Frame {
        /// The predicted display time, seconds on the runtime's clock.
        double displaySeconds = 0.0;
        bool shouldRender = false;
        /// Both views located with a valid pose; else `views` are the last
        /// good ones and the frame submits no layer.
        bool viewsValid = false;
        /// The runtime dropped the frame begun before this one.
        bool discardedEarlier = false;
        /// For the frame statistics: this thread's CPU seconds inside
        /// xrWaitFrame, and the steady clock's seconds when it returned.
        double waitCpuSeconds = 0.0;
        double waitReturnedAt = 0.0;
        std::array<EyeView, 2> views{};
        XrFrameInput input;
        bool Draws() const { return shouldRender && viewsValid; }
    };
    /// xrWaitFrame (which paces the loop), xrBeginFrame, then the views and
    /// the input; why the frame loop stops (XrFrameCycle has the rules).
    std::optional<FrameStop> BeginFrame(Frame& frame);
    /// Where the frame draws: `scene` (nullptr: a plain `background`) into
    /// both eyes and the projection layer submitted, above the video's own
    /// layer where its surface picture goes there; with `snapshot`, also what
    /// the snapshot is composed of.
    std::optional<FrameStop> EndFrame(const Frame& frame, const view::HeadView* scene, Color background,
                                      XrSnapshot* snapshot);
    /// Puts `wrap`'s calls between the frame and the runtime; `wrap` gets
    /// the ones in use to pass calls on to.
    void WrapFrameCalls(const std::function<std::unique_ptr<XrFrameCalls>(std::unique_ptr<XrFrameCalls>)>& wrap);
    /// Whether the scene is drawn on the GPU, and why not.
    bool DrawsScene() const { return _graphics->Renders(); }
    const std::string& DrawError() const { return _graphics->RendererError(); }
    /// Whether a surface picture goes to the compositor as a layer of its
    /// own, and how many times that layer's image was written.
    bool VideoLayer() const { return _video != nullptr; }
    int VideoLayerWrites() const { return _video ? _video->Writes() : 0; }

    /// This thread's CPU time and the steady clock, in seconds.
    static double ThreadCpuSeconds();
    static double SteadySeconds();

    const std::string& SystemName() const { return _systemName; }
    bool HandTracking() const { return _input && _input->HandTracking(); }
    /// Each hand's interaction profile as the runtime last reported it, empty for none.
    const std::array<std::string, 2>& Profiles() const { return _input->Profiles(); }
    const std::array<XrGraphics::Eye, 2>& Eyes() const { return _graphics->Eyes(); }
    /// The eyes' size over the runtime's recommended one.
    float Scale() const {
        const XrGraphics::Eye& eye = Eyes()[0];
        return eye.recommendedWidth > 0 ? static_cast<float>(eye.width) / static_cast<float>(eye.recommendedWidth)
                                        : _options.scale;
    }

private:
    explicit XrHost(const XrHostOptions& options) : _options(options) {}
    Result<void> CreateInstance();
    Result<void> CreateSession();
    Result<void> CreateSpaces();
    Result<void> ChooseRefreshRate();
    void ChooseVideoLayer();
    void ChooseDepth();
    /// True when this frame's surface picture is in the video's layer.
    bool UpdateVideo(const view::HeadView& scene);
    /// The frame's layers: the video's (where it has one) below the projection.
    std::optional<FrameStop> Submit(const Frame& frame, const std::optional<XrCompositionLayerEquirect2KHR>& video);
    void Carry(const std::vector<SessionAction>& actions, Events& events);
    bool Enabled(const char* extension) const;
    TrackedPose Head(XrTime time) const;

    XrHostOptions _options;
    XrInstance _instance = XR_NULL_HANDLE;
    XrSystemId _system = XR_NULL_SYSTEM_ID;
    XrSession _session = XR_NULL_HANDLE;
    XrSpace _space = XR_NULL_HANDLE;
    XrSpace _view = XR_NULL_HANDLE;
    float _lift = 0.0f;
    bool _handTrackingOffered = false;
    /// The instance's extensions.
    std::vector<std::string> _enabled;
    std::string _systemName;
    SessionStateTranslator _states;
    // Owned apart so that they end before the session and the instance.
    std::unique_ptr<XrGraphics> _graphics = std::make_unique<XrGraphics>();
    std::unique_ptr<XrInput> _input;
    // Draws with the graphics' renderer: ends before it.
    std::unique_ptr<XrVideoLayer> _video;
    std::unique_ptr<XrFrameCalls> _calls;
    std::optional<XrFrameCycle> _cycle;
    XrTime _frameTime = 0;
};

}  // namespace obl::openxr
