/*
 * Covers both halves of the PICO steps: FillPicoStep reads their words while a scenario is parsed,
 * and RunPicoStep later applies the result to the simulated input. The two meet only in the
 * ScenarioStep: the readers put what they found into its pico part, values and on, and set its
 * kind, which tells RunPicoStep which of these fields count. Steps for a hand or controller go
 * through SideThen, which reads the side and then picks the kind by the next word.
 */
#include "hosts/common/ScenarioPicoSteps.h"

#include "base/ParseNumber.h"
#include "hosts/common/SimulatedPicoInput.h"

namespace obl::app {

namespace {

using Kind = ScenarioStep::Kind;
using Words = std::vector<std::string>;

// Absent both for no words at all and for a first word that is neither side; case counts.
std::optional<HandSide> Side(const Words& w) {
    if (w.empty()) {
        return std::nullopt;
    }
    if (w[0] == "left") {
        return HandSide::Left;
    }
    if (w[0] == "right") {
        return HandSide::Right;
    }
    return std::nullopt;
}

/// "at X Y Z" from words[1] on.
Result<void> Place(const std::string& name, const Words& w, ScenarioStep& step) {
    // Five words are SIDE, the verb, X, Y and Z, as in `hand left at 0 1 0.5`, so the numbers
    // begin at w[2]. The message reads w[1], so callers must have seen at least two words.
    if (w.size() != 5) {
        return Unexpected(name + " " + w[1] + " needs X Y Z in metres");
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = ParseNumber<double>(w[i + 2]);
        if (!v) {
            return Unexpected(name + ": '" + w[i + 2] + "' is not a number");
        }
        step.values[i] = static_cast<float>(*v);
    }
    return {};
}

// On an error `isFirst` keeps the caller's value; on success it tells whether the word was `a`
// rather than `b`.
Result<void> OneOf(const Words& w, std::string_view a, std::string_view b, const std::string& usage, bool& isFirst) {
    if (w.size() != 1 || (w[0] != a && w[0] != b)) {
        return Unexpected(usage);
    }
    isFirst = w[0] == a;
    return {};
}

Result<void> ReadInput(const Words& w, ScenarioStep& step) {
    bool hands = false;
    Result<void> why = OneOf(w, "hands", "controllers", "input needs hands or controllers", hands);
    // Set even when `why` is an error; the step is then dropped by Scenario::Parse, so the default
    // never takes effect.
    step.pico.mode = hands ? InputMode::Hands : InputMode::Controllers;
    return why;
}

Result<void> ReadModel(const Words& w, ScenarioStep& step) {
    bool neo3 = false;
    // "neo3" goes first because the flag stands for the first word.
    Result<void> why = OneOf(w, "neo3", "pico4", "device needs pico4 or neo3", neo3);
    step.pico.model = neo3 ? HeadsetModel::Neo3 : HeadsetModel::Pico4;
    return why;
}

Result<void> ReadGesture(const Words& w, ScenarioStep& step) {
    step.kind = Kind::HandGesture;
    if (w.size() < 2 || (w[1] != "open" && w[1] != "fist" && w[1] != "pinch")) {
        return Unexpected("hand needs open, fist or pinch [STRENGTH], or at X Y Z");
    }
    const std::string& gesture = w[1];
    // The strength when none is given. It is set for open as well, because RunPicoStep passes
    // values[0] on with each gesture.
    step.values[0] = 1.0f;
    if (gesture == "open") {
        step.pico.gesture = HandGesture::Open;
        if (w.size() != 2) {
            return Unexpected("hand: open takes no STRENGTH");
        }
        return {};
    }
    step.pico.gesture = gesture == "fist" ? HandGesture::Fist : HandGesture::Pinch;
    if (w.size() > 3) {
        return Unexpected("hand " + gesture + " takes one STRENGTH at most");
    }
    // Three words mean a STRENGTH is there: `hand left fist 0.5` stores 0.5, while `hand left
    // fist` keeps 1. Both ends of the range are allowed.
    if (w.size() == 3) {
        const auto s = ParseNumber<double>(w[2]);
        if (!s || *s < 0 || *s > 1) {
            return Unexpected("hand: the STRENGTH must be a number from 0 to 1, not '" + w[2] + "'");
        }
        step.values[0] = static_cast<float>(*s);
    }
    return {};
}

Result<void> ReadButton(const Words& w, ScenarioStep& step) {
    step.kind = Kind::ControllerButton;
    // Exactly SIDE, button and direction. Whatever follows the side and is neither `at` nor `aim`
    // arrives here, hence the message that lists all the forms of controller.
    if (w.size() != 3 || (w[1] != "grip" && w[1] != "trigger") || (w[2] != "down" && w[2] != "up")) {
        return Unexpected("controller needs grip or trigger with down or up, at X Y Z or aim X Y Z");
    }
    step.pico.button = w[1] == "grip" ? ControllerButton::Grip : ControllerButton::Trigger;
    step.on = w[2] == "down";
    return {};
}

/// hand and controller: the SIDE, then "at X Y Z" (kind `atKind`) or what `otherwise` reads.
Result<void> SideThen(const std::string& name, const Words& w, ScenarioStep& step, Kind atKind,
                      Result<void> (*otherwise)(const Words&, ScenarioStep&)) {
    const auto side = Side(w);
    if (!side) {
        return Unexpected(name + " needs left or right");
    }
    step.pico.side = *side;
    if (w.size() >= 2 && w[1] == "at") {
        step.kind = atKind;
        return Place(name, w, step);
    }
    // Only the controller can aim, and `atKind` is what tells it from the hand here. `hand left
    // aim 0 1 2` goes on to ReadGesture, which refuses it.
    if (atKind == Kind::ControllerAt && w.size() >= 2 && w[1] == "aim") {
        step.kind = Kind::ControllerAim;
        return Place(name, w, step);
    }
    // The words are passed whole, with the SIDE still at w[0]; the readers therefore start at
    // w[1].
    return otherwise(w, step);
}

Result<void> ReadJointCount(const Words& w, ScenarioStep& step) {
    const auto side = Side(w);
    // The word count is checked before w[1] is read. Zero joints is a valid COUNT, as is
    // HandTracking::JointCount itself.
    const auto count = w.size() == 2 ? ParseNumber<int>(w[1]) : std::nullopt;
    if (!side || !count || *count < 0 || *count > pico::HandTracking::JointCount) {
        return Unexpected("hand-joints needs left or right and a COUNT of joints from 0 to 26");
    }
    step.pico.side = *side;
    step.pico.jointCount = *count;
    return {};
}

}  // namespace

Result<void> FillPicoStep(std::string_view name, const Words& words, ScenarioStep& step) {
    if (name == "input") {
        step.kind = Kind::Input;
        return ReadInput(words, step);
    }
    if (name == "device") {
        step.kind = Kind::Device;
        return ReadModel(words, step);
    }
    if (name == "hand") {
        return SideThen("hand", words, step, Kind::HandAt, ReadGesture);
    }
    if (name == "controller") {
        return SideThen("controller", words, step, Kind::ControllerAt, ReadButton);
    }
    // Reached for any name not handled above, without a test. A new step with Form::Pico in
    // Scenario.cpp needs its own branch before this, or its words are read as a joint count.
    step.kind = Kind::HandJoints;
    return ReadJointCount(words, step);
}

// ScenarioRunner asks this before it calls RunPicoStep. A new PICO kind must be added both here
// and there: one missing here would reach the runner's general steps and pass without doing
// anything.
bool IsPicoStep(ScenarioStep::Kind kind) {
    switch (kind) {
        case Kind::Input:
        case Kind::Device:
        case Kind::HandGesture:
        case Kind::HandAt:
        case Kind::HandJoints:
        case Kind::ControllerAt:
        case Kind::ControllerAim:
        case Kind::ControllerButton:
            return true;
        default:
            return false;
    }
}

void RunPicoStep(const ScenarioStep& step, SimulatedPicoInput& input) {
    const ScenarioStep::Pico& p = step.pico;
    // Built for each kind, but a place only for the At and Aim ones; for a gesture values[0] is
    // the strength.
    const Vec3 place{step.values[0], step.values[1], step.values[2]};
    switch (step.kind) {
        case Kind::Input:
            input.SetInputMode(p.mode);
            break;
        case Kind::Device:
            input.SetModel(p.model);
            break;
        case Kind::HandGesture:
            input.SetGesture(p.side, p.gesture, step.values[0]);
            break;
        case Kind::HandAt:
            input.PlaceHand(p.side, place);
            break;
        case Kind::HandJoints:
            input.SetJointCount(p.side, p.jointCount);
            break;
        case Kind::ControllerAt:
            input.PlaceController(p.side, place);
            break;
        case Kind::ControllerAim:
            input.AimController(p.side, place);
            break;
        case Kind::ControllerButton:
            input.SetButton(p.side, p.button, step.on);
            break;
        default:
            break;
    }
}

}  // namespace obl::app
