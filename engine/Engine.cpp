/*
 * Runs the game one frame at a time and owns all that a frame touches: the scene list, the object
 * tree and the queues of work put off until it is safe. Step drives the phases; hooks called from
 * it may ask for destruction or a scene load, which only set flags or queue entries that the end
 * of Step carries out. The component list is walked by index during the phases, so removal leaves
 * a null slot that is swept out later. Destruction goes in two stages, hooks first and memory
 * afterwards, because an OnDestroy can still add to the tree.
 */
#include "engine/Engine.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "engine/Camera.h"
#include "engine/Describe.h"
#include "engine/FrameAlarm.h"
#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/ThreadCheck.h"
#include "engine/TweenRunner.h"

namespace obl {

namespace {
// Live engines, oldest first. Tests may make a second engine while a fixture's
// lives; when the newer one ends, the older one is current again.
std::vector<Engine*>& LiveEngines() {
    // Being local to the function, the list is built on first use, so an engine made during static
    // initialisation finds it ready.
    static std::vector<Engine*> engines;
    return engines;
}
}  // namespace

// The scheduler keeps to _time, which is declared before it and so already exists. Physics
// receives *this while the members declared after it, such as _roots and _components, are not yet
// constructed, so its constructor must not reach them through the engine.
Engine::Engine(std::unique_ptr<Clock> clock)
    : _clock(std::move(clock))
    , _routines(std::make_unique<RoutineScheduler>(_time))
    , _input(std::make_unique<Input>())
    , _physics(std::make_unique<Physics>(*this))
    , _tweens(std::make_unique<TweenRunner>()) {
    _startSeconds = _lastSeconds = _clock->Now();
    if (!LiveEngines().empty()) {
        Log::Warning("A second engine was created; Engine::Current() points at it while it lives");
    }
    LiveEngines().push_back(this);
    MainThread::Set(_thread);
}

Engine::~Engine() {
    OBL_ASSERT_MAIN_THREAD();
    // Objects go first, while the scheduler, input and physics still exist and Current() can still
    // return this engine, because OnDestroy hooks may use them. Only then do the routines end and
    // the engine leave the live list.
    DestroyAllObjects();
    _routines.reset();
    // Erased by value rather than popped, since engines may end in any order; the main thread then
    // becomes that of the newest one left.
    std::erase(LiveEngines(), this);
    MainThread::Set(LiveEngines().empty() ? std::thread::id() : LiveEngines().back()->_thread);
}

Engine* Engine::Current() { return LiveEngines().empty() ? nullptr : LiveEngines().back(); }

void Engine::SetTimeScale(float scale) {
    OBL_ASSERT_MAIN_THREAD();
    _time.timeScale = scale < 0.0f ? 0.0f : scale;
}

// --- scenes -------------------------------------------------------------------

int Engine::AddSceneToBuild(SceneDefinition scene) {
    OBL_ASSERT_MAIN_THREAD();
    if (scene.path.empty()) {
        // A scene named "Menu" without a path gets "Scenes/Menu.scene", so BuildIndexOf finds it
        // under either text.
        scene.path = "Scenes/" + scene.name + ".scene";
    }
    _build.push_back(std::move(scene));
    return static_cast<int>(_build.size()) - 1;
}

std::string Engine::ScenePathByBuildIndex(int index) const {
    OBL_ASSERT_MAIN_THREAD();
    if (index < 0 || index >= sceneCountInBuildSettings()) {
        return {};
    }
    return _build[static_cast<std::size_t>(index)].path;
}

std::optional<int> Engine::BuildIndexOf(std::string_view nameOrPath) const {
    OBL_ASSERT_MAIN_THREAD();
    for (std::size_t i = 0; i < _build.size(); ++i) {
        // The earliest entry wins when two scenes share a name or path; the later one can then be
        // reached only by its index or its other text.
        if (_build[i].name == nameOrPath || _build[i].path == nameOrPath) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

bool Engine::LoadScene(std::string_view nameOrPath) {
    OBL_ASSERT_MAIN_THREAD();
    const auto index = BuildIndexOf(nameOrPath);
    if (!index) {
        Log::Error("Scene '" + std::string(nameOrPath) + "' is not in the build");
        return false;
    }
    _pendingLoad = *index;
    return true;
}

bool Engine::LoadScene(int buildIndex) {
    OBL_ASSERT_MAIN_THREAD();
    if (buildIndex < 0 || buildIndex >= sceneCountInBuildSettings()) {
        Log::Error("Scene index " + std::to_string(buildIndex) + " is not in the build");
        return false;
    }
    _pendingLoad = buildIndex;
    return true;
}

void Engine::ReloadActiveScene() {
    OBL_ASSERT_MAIN_THREAD();
    if (_active.buildIndex) {
        _pendingLoad = *_active.buildIndex;
    } else {
        Log::Error("The active scene is not in the build and cannot be reloaded");
    }
}

void Engine::LoadSceneImmediately(int buildIndex) {
    OBL_ASSERT_MAIN_THREAD();
    // LoadScene checks the index and records the request. If the test below refuses to load now,
    // that request stays pending and the ProcessSceneLoad in Step picks it up.
    if (!LoadScene(buildIndex)) {
        return;
    }
    if (InsideFrameOrBuild()) {
        // Tearing the scene down under a running hook would free its caller.
        Log::Error(
            "LoadSceneImmediately called inside a frame or a scene build; the scene loads at the end of "
            "the frame");
        return;
    }
    ProcessSceneLoad();
}

void Engine::ProcessSceneLoad() {
    if (!_pendingLoad) {
        return;
    }
    // The request is cleared before any hook or builder runs, so a LoadScene made by one of them
    // sets a new request that survives this call instead of being wiped at its end.
    const int index = *std::exchange(_pendingLoad, std::nullopt);
    DestroyAllObjects();
    // A copy: the builder may add scenes to the build, which moves the list.
    const SceneDefinition def = _build[static_cast<std::size_t>(index)];
    // Set after the old scene's hooks have run and before the builder starts: OnDestroy still sees
    // the old scene as active, while the builder and every Awake see the new one.
    _active = SceneInfo{def.name, def.path, index};
    // Declared outside the try, so the batch ends when this function returns, after a failed build
    // too: whatever was built before the exception still wakes.
    AwakeBatch batch(*this);
    if (def.build) {
        try {
            def.build(*this);
        } catch (...) {
            Log::Error("Building scene '" + def.name + "' failed: " + Describe(std::current_exception()));
        }
    }
}

// --- objects ------------------------------------------------------------------

SceneObject& Engine::CreateObject(std::string name, SceneObject* parent) {
    OBL_ASSERT_MAIN_THREAD();
    auto obj = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject& ref = *obj;
    if (parent) {
        obj->_parent = parent;
        parent->_children.push_back(std::move(obj));
    } else {
        _roots.push_back(std::move(obj));
    }
    return ref;
}

void Engine::Destroy(SceneObject& object) {
    OBL_ASSERT_MAIN_THREAD();
    if (object._destroyPending) {
        return;
    }
    // The flag keeps an object from being queued twice. The queue holds a Ref, not a plain
    // pointer, because the object may be freed along with its parent before its turn comes.
    object._destroyPending = true;
    _destroyObjects.emplace_back(&object);
}

void Engine::Destroy(Component& component) {
    OBL_ASSERT_MAIN_THREAD();
    if (component._destroyPending) {
        return;
    }
    component._destroyPending = true;
    _destroyComponents.emplace_back(&component);
}

SceneObject* Engine::FindObject(std::string_view name) const {
    OBL_ASSERT_MAIN_THREAD();
    std::vector<const SceneObject*> stack;
    // Pushing in reverse makes the stack yield objects in list order, parents before children.
    // With roots A and B and a child A1 under A, the visits run A, A1, B.
    for (auto it = _roots.rbegin(); it != _roots.rend(); ++it) {
        stack.push_back(it->get());
    }
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        if (o->Name() == name) {
            return const_cast<SceneObject*>(o);
        }
        for (auto it = o->_children.rbegin(); it != o->_children.rend(); ++it) {
            stack.push_back(it->get());
        }
    }
    return nullptr;
}

Camera* Engine::MainCamera() const {
    OBL_ASSERT_MAIN_THREAD();
    for (Camera& cam : Live<Camera>()) {
        if (cam.isActiveAndEnabled() && cam.gameObject().tag == "MainCamera") {
            return &cam;
        }
    }
    return nullptr;
}

void Engine::Register(Component& c) {
    // The number only grows and is not reused, so it sorts components by age even after the list
    // has been compacted.
    c._order = _nextOrder++;
    _components.push_back(&c);
}

void Engine::FillLiveList(LiveComponents::List& list) const {
    for (Component* c : _components) {
        // A list made late has missed the earlier Joined calls, so this adds those already live,
        // with the same order number Joined would have passed. Null slots belong to unregistered
        // components.
        if (c && c->_enableCalled && list.Holds(*c)) {
            list.Join(*c, c->_order);
        }
    }
}

void Engine::Unregister(Component& c) {
    auto it = std::find(_components.begin(), _components.end(), &c);
    if (it != _components.end()) {
        *it = nullptr;
        // The slot is emptied, not erased, because Step may be walking the list: erasing would
        // shift later components down and make the walk skip one.
        _componentsDirty = true;
    }
}

std::unique_ptr<SceneObject> Engine::DetachRoot(SceneObject& root) {
    // Ownership passes to the caller, or null if the object is not a root. Dropping the result
    // frees the object, which is how RemoveObject uses it.
    auto it = std::find_if(_roots.begin(), _roots.end(), [&](const auto& r) { return r.get() == &root; });
    if (it == _roots.end()) {
        return nullptr;
    }
    std::unique_ptr<SceneObject> out = std::move(*it);
    _roots.erase(it);
    return out;
}

// Only the outermost batch drains the queue: with a batch nested in a scene build the depth goes
// 2, 1 and nothing wakes, then 1, 0 and everything does.
void Engine::EndAwakeBatch() {
    // A batch that ends inside an Awake of this drain leaves its components to
    // the running loop: draining again from there would enable the component
    // whose Awake is still running.
    if (--_awakeBatchDepth > 0 || _wakingBatch) {
        return;
    }
    _wakingBatch = true;
    // Index loop: a batch opened by an Awake queues behind. Hooks are guarded,
    // so nothing escapes this loop.
    for (std::size_t i = 0; i < _pendingAwake.size(); ++i) {
        Component* c = _pendingAwake[i].Get();
        // Freed, destroyed or inactive entries are passed over, and the clear after the loop drops
        // them; they are not kept for a later batch.
        if (!c || c->_destroyed || !c->gameObject().activeInHierarchy()) {
            continue;
        }
        c->RunAwake();
        // Tested again because the Awake just run may have disabled the component or deactivated
        // its object.
        if (c->_enabled && c->gameObject().activeInHierarchy()) {
            c->RunEnable();
        }
    }
    _pendingAwake.clear();
    _wakingBatch = false;
}

void Engine::Guard(Component& c, const char* hook, void (Component::*fn)()) {
    try {
        (c.*fn)();
    } catch (...) {
        Log::Error(
            std::string("Exception in ") + hook + " of '" + c.Name() + "': " + Describe(std::current_exception()), &c);
    }
}

// --- destruction ------------------------------------------------------------------

void Engine::DestroyComponentNow(Component& c) {
    c.RunDestroy();
    Unregister(c);
}

bool Engine::DestroyNow(SceneObject& object) {
    object._destroyPending = true;
    // OnDestroy may add children or components to the dying object; passes
    // repeat until one finds nothing new, so nothing is freed un-destroyed.
    bool any = false;
    for (bool pass = true; pass;) {
        pass = false;
        for (std::size_t i = 0; i < object._children.size(); ++i) {
            // The |= always makes the call; a short-circuiting || would skip the remaining
            // children once pass is true. Indexing is needed since hooks can grow the vector.
            pass |= DestroyNow(*object._children[i]);
        }
        for (std::size_t i = 0; i < object._components.size(); ++i) {
            Component& c = *object._components[i];
            if (c._destroyed) {
                continue;
            }
            DestroyComponentNow(c);
            pass = true;
        }
        any |= pass;
    }
    return any;
}

void Engine::RemoveObject(SceneObject& object) {
    if (object._parent) {
        object._parent->DetachChild(object);
    } else {
        DetachRoot(object);
    }
}

void Engine::ProcessDestroys() {
    // OnDestroy may destroy more; loop until the queues are empty.
    while (!_destroyComponents.empty() || !_destroyObjects.empty()) {
        // Hooks below push into the member queue, so the walk uses a moved-out copy and new
        // entries wait for the next round of the while loop.
        auto components = std::move(_destroyComponents);
        _destroyComponents.clear();
        for (auto& ref : components) {
            Component* c = ref.Get();
            if (!c) {
                continue;
            }
            DestroyComponentNow(*c);
            auto& list = c->gameObject()._components;
            // This erase frees the component, so c must not be used afterwards; its hooks and its
            // removal from the engine's list had to come first.
            std::erase_if(list, [c](const auto& p) { return p.get() == c; });
        }
        auto objects = std::move(_destroyObjects);
        _destroyObjects.clear();
        for (auto& ref : objects) {
            if (SceneObject* o = ref.Get()) {
                DestroyNow(*o);
            }
        }
        // Again right before freeing: a later object's OnDestroy may have
        // added to an earlier one.
        for (auto& ref : objects) {
            // If a parent and its child are both queued, freeing the parent frees the child too,
            // and the child's Ref then yields null here.
            if (SceneObject* o = ref.Get()) {
                DestroyNow(*o);
                RemoveObject(*o);
            }
        }
    }
}

void Engine::DestroyAllObjects() {
    // OnDestroy may queue destroys or create objects; all of it goes with the
    // scene, so repeat until a pass runs no hook.
    for (bool pass = true; pass;) {
        ProcessDestroys();
        pass = false;
        for (std::size_t i = 0; i < _roots.size(); ++i) {
            pass |= DestroyNow(*_roots[i]);
        }
    }
    // The member is emptied before anything is freed, so code reached from a destructor finds no
    // roots instead of a half-destroyed list.
    auto roots = std::move(_roots);
    _roots.clear();
    roots.clear();
    _pendingAwake.clear();
    CompactComponents();
}

void Engine::CompactComponents() {
    if (!_componentsDirty) {
        return;
    }
    std::erase(_components, nullptr);
    _componentsDirty = false;
}

// --- frame loop ------------------------------------------------------------------

void Engine::AdvanceTime() {
    const double now = _clock->Now();
    // A clock that steps back gives a delta of zero, not a negative one. Readings of 5.0, 4.9 and
    // 5.1 give deltas of 0 and 0.2, as the lower reading becomes the new base.
    const double delta = std::max(0.0, now - _lastSeconds);
    _lastSeconds = now;
    _time.frameCount += 1;
    _time.realtimeSinceStartup = now - _startSeconds;
    _time.unscaledDeltaTime = static_cast<float>(delta);
    // With a delta of 0.02 and a scale of 0.5, deltaTime is 0.01 and unscaledDeltaTime stays 0.02.
    // At scale 0 game time stands still while real time runs on.
    _time.deltaTime = static_cast<float>(delta * _time.timeScale);
    _time.time += delta * _time.timeScale;
}

void Engine::Step() {
    OBL_ASSERT_MAIN_THREAD();
    _inFrame = true;
    AdvanceTime();
    _input->BeginFrame();
    _physics->Step();

    // Components added during a phase join in the next frame.
    std::size_t count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (Component* c = _components[i]; c && c->WantsStart()) {
            c->RunStart();
        }
    }
    // The new count takes in components added by a Start, but Ticks() turns them away until their
    // own Start has run.
    count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (Component* c = _components[i]; c && c->Ticks()) {
            c->RunUpdate();
        }
    }
    _tweens->Tick(_time);
    _routines->ResumeReady();
    count = _components.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (Component* c = _components[i]; c && c->Ticks()) {
            c->RunLateUpdate();
        }
    }

    // Destroys come before the load so that a LoadScene from one of these OnDestroy hooks still
    // loads this frame. Compacting comes last, when no phase is walking the list by index.
    ProcessDestroys();
    ProcessSceneLoad();
    CompactComponents();
    // Cleared before the render hook, so LoadSceneImmediately called from there is not put off on
    // account of the frame.
    _inFrame = false;
    if (renderHook) {
        renderHook(*this);
    }
}

void Engine::Run(const std::function<bool()>& keepRunning, double targetFps) {
    OBL_ASSERT_MAIN_THREAD();
    // At 72 fps a frame lasts about 13.9 ms, so one that took 4 ms is followed by a wait of about
    // 9.9 ms. Zero or a negative rate means no pacing. Each frame is timed from its own start, so
    // lost time is not made up.
    const double frame = targetFps > 0 ? 1.0 / targetFps : 0.0;
    while (keepRunning()) {
        const double begin = _clock->Now();
        Step();
        const double spent = _clock->Now() - begin;
        if (frameOnAlarm) {
            // An overdue frame still calls WaitFor, with a wait of zero, whereas the plain branch
            // skips its sleep.
            FrameAlarm::WaitFor(std::chrono::duration<double>(std::max(frame - spent, 0.0)));
        } else if (frame > spent) {
            std::this_thread::sleep_for(std::chrono::duration<double>(frame - spent));
        }
    }
}

}  // namespace obl
