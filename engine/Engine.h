#pragma once
// The engine: clock and time scale, the build's scene list and the active
// scene, the frame loop, the routine scheduler and the process-wide settings
// (persistent data folder, run-in-background, screen size). One per process
// at a time; tests make their own with a ManualClock and step it frame by
// frame. Main thread only.
//
// Frame order (Step):
//   time advance → input → physics triggers → Start for new components →
//   Update → tweens advanced → routines resumed (in start order) →
//   LateUpdate → deferred destroys and scene load → render hook
// Tweens move before the routines so that a routine awaiting one resumes in
// the frame it reaches its target.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "engine/Clock.h"
#include "engine/LiveComponents.h"
#include "engine/Ref.h"
#include "engine/RoutineScheduler.h"
#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"
#include "engine/Time.h"

namespace obl {

class Camera;
class Input;
class Physics;
class TweenRunner;

/// A scene of the build: a name, a path and the code that builds it.
struct SceneDefinition {
    std::string name;
    std::string path;
    std::function<void(Engine&)> build;
};

/// The active scene as callers see it.
struct SceneInfo {
    std::string name;
    std::string path;
    /// Index in the build; absent for the untitled scene an engine starts with.
    std::optional<int> buildIndex;
};

class Engine {
public:
    explicit Engine(std::unique_ptr<Clock> clock);
    /// Destroys every object (OnDestroy runs) and ends every routine.
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    /// The newest engine alive in this process, or nullptr. While a second
    /// engine lives (a test's own next to its fixture's) it is that one; once
    /// it ends, the older one is current again.
    static Engine* Current();

    // --- time -------------------------------------------------------------
    const Time& time() const { return _time; }
    Clock& clock() const { return *_clock; }
    float timeScale() const { return _time.timeScale; }
    /// Negative values are clamped to 0.
    void SetTimeScale(float scale);

    // --- settings ------------------------------------------------------------
    /// The app's persistent data folder (created by the host, not here).
    std::string persistentDataPath;
    /// Whether the app keeps running when it loses focus.
    bool runInBackground = false;
    int screenWidth = 1920;
    int screenHeight = 1080;
    /// Called at the end of every frame; the host renders here.
    std::function<void(Engine&)> renderHook;

    // --- scenes -------------------------------------------------------------
    /// Appends a scene to the build; returns its build index.
    int AddSceneToBuild(SceneDefinition scene);
    int sceneCountInBuildSettings() const { return static_cast<int>(_build.size()); }
    /// Path of the scene at `index`, or "" when out of range.
    std::string ScenePathByBuildIndex(int index) const;
    /// Build index of a scene by name or by path.
    std::optional<int> BuildIndexOf(std::string_view nameOrPath) const;
    /// Replaces the active scene at the end of the frame: every object of the
    /// old scene is destroyed (OnDisable/OnDestroy run), then the new scene is
    /// built in one AwakeBatch. Valid any time on the main thread; a second
    /// call in the same frame replaces the first (only the last scene is
    /// built). A call from an OnDestroy of the unloading scene or from a scene
    /// build loads at the end of the next frame. Unknown scenes are logged as
    /// errors and ignored. Returns whether the load was queued.
    bool LoadScene(std::string_view nameOrPath);
    bool LoadScene(int buildIndex);
    /// Loads the active scene again (at the end of the frame).
    void ReloadActiveScene();
    const SceneInfo& ActiveScene() const { return _active; }
    /// Loads a scene now, outside the frame loop (for the host's first scene
    /// and for tests). Called from inside a frame, a scene build or an
    /// AwakeBatch it logs an error and loads at the end of the frame instead.
    void LoadSceneImmediately(int buildIndex);

    // --- objects -------------------------------------------------------------
    /// Creates an active object in the active scene, under `parent` if given.
    /// The engine (or the parent) owns it; the reference stays valid until
    /// the end of the frame in which it is destroyed, so keep a Ref to hold
    /// on to it across frames. Made from an OnDestroy under a dying parent
    /// or while a scene unloads, it is destroyed with them.
    SceneObject& CreateObject(std::string name, SceneObject* parent = nullptr);
    /// Destroys at the end of the frame (OnDisable/OnDestroy run then); the
    /// object keeps working, Update included, until then. Repeated calls and
    /// calls for something whose object is destroyed too are harmless. Called
    /// from an OnDestroy it still takes effect in the same frame, as does what
    /// an OnDestroy adds to a dying object.
    void Destroy(SceneObject& object);
    void Destroy(Component& component);
    /// Root objects of the active scene. Creating, re-parenting or freeing
    /// objects changes this list: do not hold on to it across such calls.
    const std::vector<std::unique_ptr<SceneObject>>& Roots() const { return _roots; }
    /// First object of that name anywhere in the active scene, active or not.
    SceneObject* FindObject(std::string_view name) const;
    /// The enabled camera whose object is tagged "MainCamera", or nullptr.
    Camera* MainCamera() const;
    /// The live components of type T or derived from it, in the order they
    /// were added, for one pass: what a pass sees while hooks add, disable or
    /// destroy components is ruled in LiveComponents.h. What runs every frame
    /// looks things up this way.
    template <class T>
    LiveRange<T> Live() const {
        static_assert(std::is_base_of_v<Component, T>, "Live lists hold components");
        OBL_ASSERT_MAIN_THREAD();
        LiveComponents::List* list = _live.Find<T>();
        if (!list) {
            list = &_live.Make<T>();
            FillLiveList(*list);
        }
        return LiveRange<T>(*list);
    }
    /// Calls `f` for every component not destroyed, live or not, in the order
    /// they were added (a walk of the whole scene: for what runs once a
    /// scene, not every frame). `f` must not add components.
    template <class F>
    void ForEachComponent(F&& f) const {
        OBL_ASSERT_MAIN_THREAD();
        for (Component* c : _components) {
            if (c) {
                f(*c);
            }
        }
    }

    /// While a batch lives, added components (and components of objects
    /// activated meanwhile) are not awoken; when the last batch ends they get
    /// Awake and OnEnable in creation order. Scene builds run inside one, so a
    /// builder can set fields after AddComponent. A batch opened by an Awake
    /// while a batch is being woken joins that wake-up: its components wake
    /// after the running Awake has returned. Hooks that throw are logged; the
    /// rest of the batch still wakes. Main thread only, scoped on the stack.
    class AwakeBatch {
    public:
        explicit AwakeBatch(Engine& e) : _e(e) {
            OBL_ASSERT_MAIN_THREAD();
            ++_e._awakeBatchDepth;
        }
        ~AwakeBatch() { _e.EndAwakeBatch(); }
        AwakeBatch(const AwakeBatch&) = delete;
        AwakeBatch& operator=(const AwakeBatch&) = delete;

    private:
        Engine& _e;
    };

    // --- frame loop -----------------------------------------------------------
    /// Runs one frame.
    void Step();
    /// Host loop: steps frames until `keepRunning` returns false, pacing to
    /// `targetFps` by sleeping between frames. With `frameOnAlarm`, a
    /// FrameAlarm::Ring() from any thread ends that sleep early.
    void Run(const std::function<bool()>& keepRunning, double targetFps = 72.0);
    /// For a host that draws nothing at a fixed rate (`obl sync`): a frame
    /// follows at once when a background operation has finished, and at the
    /// latest when it is due.
    bool frameOnAlarm = false;

    RoutineScheduler& routines() {
        OBL_ASSERT_MAIN_THREAD();
        return *_routines;
    }
    Input& input() {
        OBL_ASSERT_MAIN_THREAD();
        return *_input;
    }
    Physics& physics() {
        OBL_ASSERT_MAIN_THREAD();
        return *_physics;
    }
    /// The running material tweens (see Tween).
    TweenRunner& tweens() {
        OBL_ASSERT_MAIN_THREAD();
        return *_tweens;
    }

private:
    // The object tree and the lifecycle drive the engine through these; a
    // component goes through SceneObject and Component instead.
    friend class Component;
    friend class SceneObject;

    bool InAwakeBatch() const { return _awakeBatchDepth > 0; }
    void QueueAwake(Component& c) { _pendingAwake.emplace_back(&c); }
    void Register(Component& c);
    void Unregister(Component& c);
    // A component's lifecycle reports here when it becomes live and stops.
    void Joined(Component& c) { _live.Join(c, c._order); }
    void Left(const Component& c) { _live.Leave(c, c._order); }
    void FillLiveList(LiveComponents::List& list) const;
    std::unique_ptr<SceneObject> DetachRoot(SceneObject& root);
    void AdoptRoot(std::unique_ptr<SceneObject> root) { _roots.push_back(std::move(root)); }
    /// Runs a hook, catching and logging what escapes it.
    static void Guard(Component& c, const char* hook, void (Component::*fn)());

    void AdvanceTime();
    void EndAwakeBatch();
    void ProcessDestroys();
    /// Runs the destruction hooks of `object` and everything below it that
    /// has not had them; true when any ran.
    bool DestroyNow(SceneObject& object);
    void RemoveObject(SceneObject& object);
    void DestroyComponentNow(Component& c);
    void DestroyAllObjects();
    void ProcessSceneLoad();
    void CompactComponents();
    bool InsideFrameOrBuild() const { return _inFrame || _awakeBatchDepth > 0 || _wakingBatch; }

    /// The thread that made this engine: its main thread.
    const std::thread::id _thread = std::this_thread::get_id();
    std::unique_ptr<Clock> _clock;
    Time _time;
    double _startSeconds = 0.0;
    double _lastSeconds = 0.0;
    std::unique_ptr<RoutineScheduler> _routines;
    std::unique_ptr<Input> _input;
    std::unique_ptr<Physics> _physics;
    std::unique_ptr<TweenRunner> _tweens;

    std::vector<SceneDefinition> _build;
    SceneInfo _active;
    std::optional<int> _pendingLoad;

    // Before the objects: a component freed with them leaves its lists.
    // Mutable: asking for a type makes its list, which changes no state.
    mutable LiveComponents _live;
    std::vector<std::unique_ptr<SceneObject>> _roots;
    std::vector<Component*> _components;
    std::uint64_t _nextOrder = 0;
    bool _componentsDirty = false;
    std::vector<Ref<Component>> _pendingAwake;
    int _awakeBatchDepth = 0;
    bool _wakingBatch = false;
    bool _inFrame = false;
    std::vector<Ref<SceneObject>> _destroyObjects;
    std::vector<Ref<Component>> _destroyComponents;
};

}  // namespace obl
