#pragma once
// The app's OpenXR session: instance (XR_KHR_vulkan_enable2, and
// XR_EXT_hand_tracking where offered), the head-mounted system, the session
// over the runtime's Vulkan device, the reference space (FloorSpace: the
// floor stays at y 0), two swapchains, the
// actions, and the frame: xrWaitFrame, xrBeginFrame, the views and the
// input located at the predicted display time, then the projection layer
// at xrEndFrame. The session's states come back as SessionActions for the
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
    /// both eyes and the projection layer submitted; with `snapshot`, also
    /// both eyes read back side by side into it.
    std::optional<FrameStop> EndFrame(const Frame& frame, const view::HeadView* scene, Color background,
                                      view::RgbaImage* snapshot);
    /// Puts `wrap`'s calls between the frame and the runtime; `wrap` gets
    /// the ones in use to pass calls on to.
    void WrapFrameCalls(const std::function<std::unique_ptr<XrFrameCalls>(std::unique_ptr<XrFrameCalls>)>& wrap);
    /// Whether the scene is drawn on the GPU, and why not.
    bool DrawsScene() const { return _graphics->Renders(); }
    const std::string& DrawError() const { return _graphics->RendererError(); }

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
    std::unique_ptr<XrFrameCalls> _calls;
    std::optional<XrFrameCycle> _cycle;
    XrTime _frameTime = 0;
};

}  // namespace obl::openxr
