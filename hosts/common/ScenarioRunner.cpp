/*
 * Plays a parsed scenario against the running engine. Each Tick goes through as many steps as are
 * fulfilled at once and stops at one that still waits or has failed; Run judges a step and first
 * writes into _why what it expects, which Wait, Expect and Fail complete and print. Between ticks
 * the runner keeps the current step's index, its start time, the log's size at that moment and,
 * for grab, the carry. Once _exit is set, by the end of the steps, a failure or an interrupt,
 * later ticks do nothing.
 */
#include "hosts/common/ScenarioRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/Result.h"
#include "engine/Collider.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/Rigidbody.h"
#include "engine/SceneObject.h"
#include "engine/TerminalText.h"
#include "engine/Transform.h"
#include "hosts/common/LogRecord.h"
#include "hosts/common/ScenarioPicoSteps.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/common/TerminalView.h"
#include "platform/xr/SimpleInteractable.h"

namespace obl::app {

namespace {

using Kind = ScenarioStep::Kind;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// %g leaves out needless zeros: 10.0 becomes "10 s" and 0.5 becomes "0.5 s".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

// An empty `part` is found in every line, so it asks whether there is a line at all.
bool AnyContains(const std::vector<std::string>& lines, const std::string& part) {
    for (const std::string& l : lines) {
        if (l.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string VisibleTexts(const Engine& engine) {
    const std::vector<std::string> lines = TerminalView::VisibleLines(engine);
    if (lines.empty()) {
        return "no text is visible";
    }
    std::string seen = "visible: ";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        seen += (i ? ", " : "") + Quoted(lines[i]);
    }
    return seen;
}

std::string LastLog(const LogRecord& log) {
    const auto last = log.Last();
    return last ? "the last log line was " + Quoted(TerminalLine(*last)) : "nothing was logged";
}

std::string ActiveScene(const Engine& engine) { return "the active scene is " + Quoted(engine.ActiveScene().name); }

std::string NoObject(const Engine& engine, const std::string& name) {
    return "no object named " + Quoted(name) + " in scene " + Quoted(engine.ActiveScene().name);
}

/// Absent when the object and all its parents are active; else what is not.
std::optional<std::string> InactivePart(const Engine& engine, const std::string& name) {
    // An object that is not found yields a text too. wait-for-active can therefore wait for an
    // object that does not exist yet, while expect-inactive has to test for that case itself.
    const SceneObject* object = engine.FindObject(name);
    if (!object) {
        return NoObject(engine, name);
    }
    if (!object->activeSelf()) {
        return Quoted(name) + " is inactive";
    }
    // An object may be active itself and still be hidden by a parent. The walk goes upwards, so
    // the message names the nearest inactive parent.
    for (const SceneObject* p = object->Parent(); p; p = p->Parent()) {
        if (!p->activeSelf()) {
            return Quoted(name) + " is active but its parent " + Quoted(p->Name()) + " is inactive";
        }
    }
    return std::nullopt;
}

// A hand carries at about 2.4 m/s at 60 frames per second, never in fewer
// frames than a trigger needs to see the stick on its way.
constexpr float kCarryStep = 0.04f;
// Holds for short ways: 0.1 m at 0.04 m a frame would take 3 frames and gets 8, while 0.5 m takes
// 13.
constexpr int kMinCarryFrames = 8;

// The border counts as inside. For a box the point is turned into the box's own axes by the
// inverse rotation, so that it can be compared with the half extents directly; any kind other than
// a sphere is tested as a box.
bool Contains(const ColliderShape& shape, Vec3 point) {
    const Vec3 d = point - shape.center;
    if (shape.kind == ColliderShape::Kind::Sphere) {
        return d.SqrMagnitude() <= shape.radius * shape.radius;
    }
    const Vec3 local = shape.rotation.Inverse() * d;
    const Vec3& h = shape.halfExtents;
    return std::abs(local.x) <= h.x && std::abs(local.y) <= h.y && std::abs(local.z) <= h.z;
}

/// The object's Rigidbody, or why a hand cannot take it.
Result<Rigidbody*> Graspable(const Engine& engine, const std::string& name) {
    // Shared by Grab and Throw. The order of the tests decides which reason is given: a missing
    // object first, then a missing Rigidbody, then a hidden one. On success the pointer is never
    // null.
    const SceneObject* object = engine.FindObject(name);
    if (!object) {
        return Unexpected("expected an object named " + Quoted(name) + " to take, but " + NoObject(engine, name));
    }
    auto* body = object->GetComponent<Rigidbody>();
    if (!body) {
        return Unexpected("expected " + Quoted(name) + " to be a body a hand can take, but it has no Rigidbody");
    }
    if (!object->activeInHierarchy()) {
        return Unexpected("expected " + Quoted(name) + " to be shown so that a hand can take it, but it is hidden");
    }
    return body;
}

}  // namespace

ScenarioRunner::ScenarioRunner(Scenario scenario, SimulatedHeadset& headset, const LogRecord& log, std::ostream& err)
    : _scenario(std::move(scenario)), _headset(headset), _log(log), _err(err) {}

// True while the run goes on, false once it has ended and _exit holds the result.
bool ScenarioRunner::Tick(Engine& engine) {
    if (_exit) {
        return false;
    }
    // Read once, so steps that follow one another within this tick all begin at the same time.
    const double now = engine.clock().Now();
    while (_next < _scenario.steps.size()) {
        const ScenarioStep& step = _scenario.steps[_next];
        // Noted when the step is first tried, not when the scenario starts: a timeout counts from
        // here, and wait-for-new-log looks only at lines logged from here on.
        if (!_stepBegan) {
            _stepBegan = now;
            _logAtStepBegin = _log.Size();
        }
        const Outcome outcome = Run(step, engine, now - *_stepBegan);
        if (outcome == Outcome::Waiting) {
            return true;
        }
        if (outcome == Outcome::Failed) {
            return Fail(step);
        }
        // Both belong to the finished step. Left in place, the next step would inherit its elapsed
        // time, and a following grab its starting point.
        _stepBegan.reset();
        _carry.reset();
        // Leaves the loop for the passing exit below; steps written after quit are not run.
        if (step.kind == Kind::Quit) {
            break;
        }
        ++_next;
        // The picture is taken at the end of the coming frame; the steps
        // after it wait for the next one, so it shows every step before it
        // and none after.
        if (step.kind == Kind::Snapshot) {
            // A snapshot as the last step also returns here, so the run ends one tick later
            // instead of before the picture's frame.
            return true;
        }
    }
    // Reached when every step has held or quit was met. A scenario without steps passes on its
    // first tick.
    _exit = 0;
    return false;
}

void ScenarioRunner::Interrupt(int signal, std::string_view signalName) {
    // A run that has already ended keeps its result, so a late signal does not turn a pass into a
    // failure.
    if (_exit) {
        return;
    }
    // A CI job stopped by its time limit must not pass: the run did not
    // get to the end of what it was to check.
    if (_next < _scenario.steps.size()) {
        const ScenarioStep& step = _scenario.steps[_next];
        _err << "scenario:" << step.line << ": stopped by " << signalName << " at step " << step.name << '\n'
             << std::flush;
    } else {
        _err << "scenario: stopped by " << signalName << '\n' << std::flush;
    }
    _exit = InterruptedBase + signal;
}

// Prints the _why that the failed step left, so each path that returns Outcome::Failed must have
// set it. The false is Tick's answer too.
bool ScenarioRunner::Fail(const ScenarioStep& step) {
    _err << "scenario:" << step.line << ": " << _why << '\n' << std::flush;
    _exit = 1;
    return false;
}

// The condition is looked at before the time, so a step that comes true on the very tick its
// timeout runs out still passes. On failure _why becomes, for example: expected scene "Menu"
// within 10 s, but the active scene is "Intro". Run writes the first half anew on each tick, so
// the ending is added only once.
ScenarioRunner::Outcome ScenarioRunner::Wait(bool held, const ScenarioStep& step, double waited,
                                             const std::string& whatWasSeen) {
    if (held) {
        return Outcome::Held;
    }
    if (waited < step.seconds) {
        return Outcome::Waiting;
    }
    _why += " within " + Seconds(step.seconds) + ", but " + whatWasSeen;
    return Outcome::Failed;
}

// Judged on the spot: it never returns Waiting, so an expect step passes or fails in the tick that
// reaches it.
ScenarioRunner::Outcome ScenarioRunner::Expect(bool held, const std::string& whatWasSeen) {
    if (held) {
        return Outcome::Held;
    }
    _why += ", but " + whatWasSeen;
    return Outcome::Failed;
}

ScenarioRunner::Outcome ScenarioRunner::Run(const ScenarioStep& step, Engine& engine, double waited) {
    const std::string& t = step.text;
    switch (step.kind) {
        case Kind::Wait:
            return waited >= step.seconds ? Outcome::Held : Outcome::Waiting;
        case Kind::WaitForLog:
            _why = "expected a log line containing " + Quoted(t);
            // Searches from the start of the log, so a line logged before this step began fulfils
            // it at once; wait-for-new-log is the step that ignores earlier lines.
            return Wait(_log.ContainsSince(0, t), step, waited, LastLog(_log));
        case Kind::WaitForNewLog:
            _why = "expected a new log line containing " + Quoted(t);
            return Wait(_log.ContainsSince(_logAtStepBegin, t), step, waited, LastLog(_log));
        case Kind::WaitForText: {
            _why = "expected a visible text containing " + Quoted(t);
            const bool held = AnyContains(TerminalView::VisibleLines(engine), t);
            // The list of visible texts is made only when it may be needed for the message, as it
            // reads the engine's lines a second time.
            return Wait(held, step, waited, held ? "" : VisibleTexts(engine));
        }
        case Kind::WaitForScene:
            _why = "expected scene " + Quoted(t);
            return Wait(engine.ActiveScene().name == t, step, waited, ActiveScene(engine));
        case Kind::WaitForActive: {
            _why = "expected " + Quoted(t) + " and all its parents active";
            const auto inactive = InactivePart(engine, t);
            // `inactive` is absent exactly when the step holds, so the empty fallback never gets
            // into a message.
            return Wait(!inactive, step, waited, inactive.value_or(""));
        }
        case Kind::ExpectLog:
            _why = "expected a log line containing " + Quoted(t);
            return Expect(_log.ContainsSince(0, t), "there was none; " + LastLog(_log));
        case Kind::ExpectNoLog:
            _why = "expected no log line containing " + Quoted(t);
            // Covers the log up to this moment only; a matching line logged later is not caught by
            // this step.
            return Expect(!_log.ContainsSince(0, t), "there was one");
        case Kind::ExpectText:
            _why = "expected a visible text containing " + Quoted(t);
            return Expect(AnyContains(TerminalView::VisibleLines(engine), t), VisibleTexts(engine));
        case Kind::ExpectNoText:
            _why = "expected no visible text containing " + Quoted(t);
            return Expect(!AnyContains(TerminalView::VisibleLines(engine), t), VisibleTexts(engine));
        case Kind::ExpectScene:
            _why = "expected scene " + Quoted(t);
            return Expect(engine.ActiveScene().name == t, ActiveScene(engine));
        case Kind::ExpectActive: {
            _why = "expected " + Quoted(t) + " and all its parents active";
            const auto inactive = InactivePart(engine, t);
            return Expect(!inactive, inactive.value_or(""));
        }
        case Kind::ExpectInactive: {
            _why = "expected " + Quoted(t) + " or one of its parents inactive";
            // Tested first because InactivePart also returns a text for a missing object, and a
            // misspelt name would then pass as inactive.
            if (!engine.FindObject(t)) {
                return Expect(false, NoObject(engine, t));
            }
            return Expect(InactivePart(engine, t).has_value(), "it and all its parents are active");
        }
        case Kind::Grab:
            return Grab(step, engine);
        case Kind::Throw:
            return Throw(step, engine);
        case Kind::Press:
            return Press(step, engine);
        // Quit ends up here as well: Act does nothing for it and returns Held, after which Tick
        // ends the run.
        default:
            return Act(step, engine);
    }
}

// Called once per tick until the stick has arrived. The first call takes the stick and makes the
// first move, each further one moves it on, and the call after the last move checks where it is: a
// carry of 8 frames moves in 8 ticks and is judged in the ninth. The objects are looked up again
// each time, so one that disappears on the way ends the step with a message.
ScenarioRunner::Outcome ScenarioRunner::Grab(const ScenarioStep& step, Engine& engine) {
    const SceneObject* target = engine.FindObject(step.target);
    const Collider* volume = target ? target->GetComponent<Collider>() : nullptr;
    if (!volume) {
        _why = "expected " + Quoted(step.target) + " to have a volume to carry " + Quoted(step.text) + " into, but " +
               (target ? "it has no collider" : NoObject(engine, step.target));
        return Outcome::Failed;
    }
    // Has to come before Graspable, which refuses a hidden object. Only a stick hidden during the
    // carry may count as taken; without _carry it was hidden from the start and fails below.
    if (const SceneObject* carried = engine.FindObject(step.text); _carry && carried && !carried->activeInHierarchy()) {
        // Taken inside what it was carried into, as the fire takes a stick.
        const Collider* own = carried->GetComponent<Collider>();
        // With a collider of its own the stick needs only to touch the volume; without one its
        // position must lie inside.
        if (own ? own->WorldShape().Overlaps(volume->WorldShape())
                : Contains(volume->WorldShape(), carried->transform().position())) {
            return Outcome::Held;
        }
        _why =
            "expected " + Quoted(step.text) + " carried into " + Quoted(step.target) + ", but it was hidden on the way";
        return Outcome::Failed;
    }
    const Result<Rigidbody*> graspable = Graspable(engine, step.text);
    if (!graspable) {
        _why = graspable.error();
        return Outcome::Failed;
    }
    Rigidbody* body = *graspable;
    Transform& stick = body->transform();
    // Runs on the first call only. The frame count is the distance divided by kCarryStep, rounded
    // up, but at least kMinCarryFrames, so even a stick already at the centre takes the full
    // minimum.
    if (!_carry) {
        // Held in the hand: moved by it alone.
        body->isKinematic = true;
        body->velocity = Vec3::Zero();
        body->angularVelocity = Vec3::Zero();
        const float distance = (volume->WorldShape().center - stick.position()).Magnitude();
        _carry =
            Carry{stick.position(), 0, std::max(kMinCarryFrames, static_cast<int>(std::ceil(distance / kCarryStep)))};
        HandAt(stick.position(), true);
    }
    if (_carry->frame < _carry->frames) {
        ++_carry->frame;
        const float t = static_cast<float>(_carry->frame) / static_cast<float>(_carry->frames);
        // The place is worked out from the starting point and the share of the way done, not added
        // up from move to move. As the volume's centre is read anew, a target that moves is
        // followed, and at t = 1 the stick is at its centre.
        stick.SetPosition(_carry->from + (volume->WorldShape().center - _carry->from) * t);
        HandAt(stick.position(), true);
        return Outcome::Waiting;
    }
    // The frame since the last move has run its physics step with the stick there.
    HandAt(stick.position(), false);
    // The last move put the stick at the centre, so this fails only if the stick or the volume has
    // moved since. The body is left kinematic when the step holds; Throw is what clears that.
    if (Contains(volume->WorldShape(), stick.position())) {
        return Outcome::Held;
    }
    _why =
        "expected " + Quoted(step.text) + " inside " + Quoted(step.target) + " after carrying it there, but it is not";
    return Outcome::Failed;
}

void ScenarioRunner::HandAt(Vec3 position, bool holding) {
    // A PICO user carries with the right hand or controller, wherever it is in use.
    SimulatedPicoInput& pico = _headset.Pico();
    // Without a mode there is no PICO input in use, and the stick is carried with no hand
    // following it.
    if (!pico.Mode()) {
        return;
    }
    // The hand is moved first, so that it closes or opens at the stick's place and not where it
    // was before.
    pico.MoveTo(HandSide::Right, position);
    pico.Hold(HandSide::Right, holding);
}

ScenarioRunner::Outcome ScenarioRunner::Throw(const ScenarioStep& step, Engine& engine) {
    const Result<Rigidbody*> graspable = Graspable(engine, step.text);
    if (!graspable) {
        _why = graspable.error();
        return Outcome::Failed;
    }
    Rigidbody* body = *graspable;
    // Undoes what a grab left behind, but a stick that was never grabbed can be thrown as well.
    // Any spin is cleared, so the body leaves with the given velocity alone.
    body->isKinematic = false;
    body->useGravity = true;
    body->velocity = {step.values[0], step.values[1], step.values[2]};
    body->angularVelocity = Vec3::Zero();
    return Outcome::Held;
}

ScenarioRunner::Outcome ScenarioRunner::Press(const ScenarioStep& step, Engine& engine) {
    SceneObject* object = engine.FindObject(step.text);
    auto* button = object ? object->GetComponent<xr::SimpleInteractable>() : nullptr;
    if (!button) {
        _why = "expected " + Quoted(step.text) + " to be a button a pointer can press, but " +
               (object ? "it has no SimpleInteractable" : NoObject(engine, step.text));
        return Outcome::Failed;
    }
    // Select can refuse the press. The message then looks for the cause: a button that is not
    // hidden is reported as having its SimpleInteractable disabled.
    if (!button->Select()) {
        _why = "expected " + Quoted(step.text) + " to take the press, but it refused it: " +
               (object->activeInHierarchy() ? "its SimpleInteractable is disabled" : "it is hidden");
        return Outcome::Failed;
    }
    return Outcome::Held;
}

ScenarioRunner::Outcome ScenarioRunner::Act(const ScenarioStep& step, Engine& engine) {
    // Must stand before the PICO branch, which would otherwise accept the step and report it as
    // held.
    if (throughRuntime && step.kind == Kind::HandJoints) {
        _why = "hand-joints cannot act through the OpenXR runtime: its hand tracking always hands out 26 joints";
        return Outcome::Failed;
    }
    // These steps always hold, since RunPicoStep reports nothing back.
    if (IsPicoStep(step.kind)) {
        RunPicoStep(step, _headset.Pico());
        return Outcome::Held;
    }
    SceneObject* object = nullptr;
    // Only steps that name an object look one up. An aim or xr-aim with an empty text keeps the
    // null pointer, which is passed on below as "none"; look-at always has an object by the time
    // it is dereferenced.
    if (step.kind == Kind::LookAt || ((step.kind == Kind::Aim || step.kind == Kind::XrAim) && !step.text.empty())) {
        object = engine.FindObject(step.text);
        if (!object) {
            _why = "expected an object named " + Quoted(step.text) + " in scene " + Quoted(engine.ActiveScene().name) +
                   ", but there is none";
            return Outcome::Failed;
        }
    }
    switch (step.kind) {
        case Kind::Look:
            _headset.Look(step.values[0], step.values[1]);
            break;
        case Kind::Move:
            _headset.Move({step.values[0], step.values[1], step.values[2]});
            break;
        case Kind::LookAt:
            _headset.LookAt(*object);
            break;
        case Kind::Aim:
            _headset.Aim(object);
            break;
        case Kind::XrAim:
            _headset.XrAim(object);
            break;
        case Kind::Headset:
            _headset.SetMounted(step.on);
            break;
        case Kind::Focus:
            _headset.SetFocused(step.on);
            break;
        case Kind::Key:
            // The runner does not release a key by itself; a `key down` needs a `key up` step
            // later on.
            engine.input().SetKey(step.key, step.on);
            break;
        case Kind::Snapshot:
            // The callback is optional: without one the step still holds and no picture is asked
            // for.
            if (snapshot) {
                snapshot(step.text);
            }
            break;
        default:
            break;
    }
    return Outcome::Held;
}

}  // namespace obl::app
