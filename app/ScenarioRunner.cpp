/*
 * Plays a scenario's steps against a running engine and judges them. Tick goes through the steps
 * until one has to wait, fails or ends the scenario; Run answers waits and checks itself and
 * leaves the rest to Act, which drives the simulated headset, the keys or the snapshot callback.
 * Run writes the expectation into _why, Wait or Expect adds what was seen instead, and Fail prints
 * the result with the step's line. Tick returns true while a step is waiting and false at the end,
 * with _exit 0 for success and 1 for failure.
 */
#include "app/ScenarioRunner.h"

#include <cstdio>

#include "app/LogRecord.h"
#include "app/ScenarioPicoSteps.h"
#include "app/SimulatedHeadset.h"
#include "app/TerminalView.h"
#include "engine/Engine.h"
#include "engine/Input.h"
#include "engine/SceneObject.h"

namespace obl::app {

namespace {

using Kind = ScenarioStep::Kind;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// %g drops trailing zeros: 10.0 becomes "10 s" and 2.5 becomes "2.5 s".
std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%g s", s);
    return text;
}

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
    return last ? "the last log line was " + Quoted(*last) : "nothing was logged";
}

std::string ActiveScene(const Engine& engine) { return "the active scene is " + Quoted(engine.ActiveScene().name); }

std::string NoObject(const Engine& engine, const std::string& name) {
    return "no object named " + Quoted(name) + " in scene " + Quoted(engine.ActiveScene().name);
}

/// Absent when the object and all its parents are active; else what is not.
std::optional<std::string> InactivePart(const Engine& engine, const std::string& name) {
    const SceneObject* object = engine.FindObject(name);
    // A missing object is reported like an inactive one, so wait-for-active goes on waiting for an
    // object that is created later.
    if (!object) {
        return NoObject(engine, name);
    }
    if (!object->activeSelf()) {
        return Quoted(name) + " is inactive";
    }
    // Parents are checked from the nearest up, so with several inactive ones the message names the
    // closest.
    for (const SceneObject* p = object->Parent(); p; p = p->Parent()) {
        if (!p->activeSelf()) {
            return Quoted(name) + " is active but its parent " + Quoted(p->Name()) + " is inactive";
        }
    }
    return std::nullopt;
}

}  // namespace

ScenarioRunner::ScenarioRunner(Scenario scenario, SimulatedHeadset& headset, const LogRecord& log, std::ostream& err)
    : _scenario(std::move(scenario)), _headset(headset), _log(log), _err(err) {}

bool ScenarioRunner::Tick(Engine& engine) {
    if (_exit) {
        return false;
    }
    // Read once, so all steps handled in this call share one time; a step begun in it has waited 0
    // s at its first Run.
    const double now = engine.clock().Now();
    while (_next < _scenario.steps.size()) {
        const ScenarioStep& step = _scenario.steps[_next];
        // Set only on a step's first turn and kept over the following Ticks while it waits. The
        // log's size is noted with it so that wait-for-new-log ignores lines logged before the
        // step began.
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
        // Without the reset the next step would inherit this one's start time and log mark, and
        // its timeout would begin too early.
        _stepBegan.reset();
        if (step.kind == Kind::Quit) {
            break;
        }
        ++_next;
    }
    _exit = 0;
    return false;
}

bool ScenarioRunner::Fail(const ScenarioStep& step) {
    _err << "scenario:" << step.line << ": " << _why << '\n' << std::flush;
    _exit = 1;
    return false;
}

ScenarioRunner::Outcome ScenarioRunner::Wait(bool held, const ScenarioStep& step, double waited,
                                             const std::string& whatWasSeen) {
    // The condition is tested before the time, so one met just at the deadline still passes. With
    // 10 s from a start at 3, an unmet condition waits at 12.9 and fails at 13.
    if (held) {
        return Outcome::Held;
    }
    if (waited < step.seconds) {
        return Outcome::Waiting;
    }
    // _why must already hold the expectation: expected scene "Menu" becomes expected scene "Menu"
    // within 10 s, but the active scene is "Sync".
    _why += " within " + Seconds(step.seconds) + ", but " + whatWasSeen;
    return Outcome::Failed;
}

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
            // Does not go through Wait: here the elapsed time means success, not a timeout. A wait
            // of 0 is held at once.
            return waited >= step.seconds ? Outcome::Held : Outcome::Waiting;
        case Kind::WaitForLog:
            _why = "expected a log line containing " + Quoted(t);
            // Searches from the log's start, so a line logged before this step fulfils it at once.
            return Wait(_log.ContainsSince(0, t), step, waited, LastLog(_log));
        case Kind::WaitForNewLog:
            _why = "expected a new log line containing " + Quoted(t);
            return Wait(_log.ContainsSince(_logAtStepBegin, t), step, waited, LastLog(_log));
        case Kind::WaitForText: {
            _why = "expected a visible text containing " + Quoted(t);
            const bool held = AnyContains(TerminalView::VisibleLines(engine), t);
            return Wait(held, step, waited, held ? "" : VisibleTexts(engine));
        }
        case Kind::WaitForScene:
            _why = "expected scene " + Quoted(t);
            return Wait(engine.ActiveScene().name == t, step, waited, ActiveScene(engine));
        case Kind::WaitForActive: {
            _why = "expected " + Quoted(t) + " and all its parents active";
            const auto inactive = InactivePart(engine, t);
            return Wait(!inactive, step, waited, inactive.value_or(""));
        }
        case Kind::ExpectLog:
            _why = "expected a log line containing " + Quoted(t);
            return Expect(_log.ContainsSince(0, t), "there was none; " + LastLog(_log));
        case Kind::ExpectNoLog:
            _why = "expected no log line containing " + Quoted(t);
            // Covers the whole log so far, not just the lines since the step began.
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
            if (!engine.FindObject(t)) {
                // InactivePart also reports a missing object, so without this test a misspelt name
                // would pass as inactive.
                return Expect(false, NoObject(engine, t));
            }
            return Expect(InactivePart(engine, t).has_value(), "it and all its parents are active");
        }
        default:
            return Act(step, engine);
    }
}

ScenarioRunner::Outcome ScenarioRunner::Act(const ScenarioStep& step, Engine& engine) {
    // Must come first: the switch below has no case for these kinds, and its default would report
    // them as held with nothing done.
    if (IsPicoStep(step.kind)) {
        RunPicoStep(step, _headset.Pico());
        return Outcome::Held;
    }
    SceneObject* object = nullptr;
    // The lookup is skipped only for aim and xr-aim with an empty name, which pass null on;
    // look-at dereferences the object, so it needs one in every case.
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
            engine.input().SetKey(step.key, step.on);
            break;
        case Kind::Snapshot:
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
