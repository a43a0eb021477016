/*
 * Reads and runs the scenario steps for hands, controllers and the device model. FillPicoStep
 * turns the words after a step's name into a ScenarioStep and returns an error text, or nothing
 * when the line is good; RunPicoStep later passes that step to the simulated input. Both rely on
 * the same layout: values holds either a position or, in values[0], a gesture's strength, and kind
 * tells which. IsPicoStep lists the kinds RunPicoStep handles, so a new kind needs a place in all
 * three.
 */
#include "app/ScenarioPicoSteps.h"

#include "app/SimulatedPicoInput.h"
#include "base/ParseNumber.h"

namespace obl::app {

namespace {

using Kind = ScenarioStep::Kind;
using Words = std::vector<std::string>;
using Fehler = std::optional<std::string>;

std::optional<HandSide> Seite(const Words& w) {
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
Fehler Ort(const std::string& name, const Words& w, ScenarioStep& step) {
    // The words are SIDE, at, X, Y, Z, hence five: in "left at 0.1 1.2 0.4" the numbers start at
    // w[2]. A bad number ends the loop with the earlier values already stored, so the step is
    // usable only without an error.
    if (w.size() != 5) {
        return name + " at needs X Y Z in metres";
    }
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = ParseNumber<double>(w[i + 2]);
        if (!v) {
            return name + ": '" + w[i + 2] + "' is not a number";
        }
        step.values[i] = static_cast<float>(*v);
    }
    return std::nullopt;
}

// Takes exactly one word, either a or b. On an error istA stays as the caller set it, so Eingabe
// and Modell still fill in their value for false, and the error must be checked before the step is
// used.
Fehler Zwei(const Words& w, std::string_view a, std::string_view b, const std::string& usage, bool& istA) {
    if (w.size() != 1 || (w[0] != a && w[0] != b)) {
        return usage;
    }
    istA = w[0] == a;
    return std::nullopt;
}

Fehler Eingabe(const Words& w, ScenarioStep& step) {
    bool haende = false;
    Fehler why = Zwei(w, "hands", "controllers", "input needs hands or controllers", haende);
    step.pico.mode = haende ? InputMode::Hands : InputMode::Controllers;
    return why;
}

Fehler Modell(const Words& w, ScenarioStep& step) {
    bool neo3 = false;
    Fehler why = Zwei(w, "neo3", "pico4", "device needs pico4 or neo3", neo3);
    step.pico.model = neo3 ? HeadsetModel::Neo3 : HeadsetModel::Pico4;
    return why;
}

Fehler Geste(const Words& w, ScenarioStep& step) {
    // The kind is set here and in SeiteDann, not in FillPicoStep, because the word after the SIDE
    // decides between a position and a gesture.
    step.kind = Kind::HandGesture;
    if (w.size() < 2 || (w[1] != "open" && w[1] != "fist" && w[1] != "pinch")) {
        return "hand needs open, fist or pinch [STRENGTH], or at X Y Z";
    }
    const std::string& geste = w[1];
    // Full strength holds when no STRENGTH follows, so "fist" alone equals "fist 1".
    step.values[0] = 1.0f;
    if (geste == "open") {
        step.pico.gesture = HandGesture::Open;
        return w.size() == 2 ? Fehler{} : Fehler{"hand: open takes no STRENGTH"};
    }
    step.pico.gesture = geste == "fist" ? HandGesture::Fist : HandGesture::Pinch;
    if (w.size() > 3) {
        return "hand " + geste + " takes one STRENGTH at most";
    }
    if (w.size() == 3) {
        const auto s = ParseNumber<double>(w[2]);
        if (!s || *s < 0 || *s > 1) {
            return "hand: the STRENGTH must be a number from 0 to 1, not '" + w[2] + "'";
        }
        step.values[0] = static_cast<float>(*s);
    }
    return std::nullopt;
}

Fehler Taste(const Words& w, ScenarioStep& step) {
    step.kind = Kind::ControllerButton;
    if (w.size() != 3 || (w[1] != "grip" && w[1] != "trigger") || (w[2] != "down" && w[2] != "up")) {
        return "controller needs grip or trigger with down or up, or at X Y Z";
    }
    step.pico.button = w[1] == "grip" ? ControllerButton::Grip : ControllerButton::Trigger;
    step.on = w[2] == "down";
    return std::nullopt;
}

/// hand and controller: the SIDE, then "at X Y Z" (kind `ortKind`) or what `sonst` reads.
Fehler SeiteDann(const std::string& name, const Words& w, ScenarioStep& step, Kind ortKind,
                 Fehler (*sonst)(const Words&, ScenarioStep&)) {
    const auto seite = Seite(w);
    if (!seite) {
        return name + " needs left or right";
    }
    step.pico.side = *seite;
    // This test comes before sonst, since Geste and Taste would reject the word "at".
    if (w.size() >= 2 && w[1] == "at") {
        step.kind = ortKind;
        return Ort(name, w, step);
    }
    return sonst(w, step);
}

Fehler Gelenke(const Words& w, ScenarioStep& step) {
    const auto seite = Seite(w);
    const auto anzahl = w.size() == 2 ? ParseNumber<int>(w[1]) : std::nullopt;
    // 0 and JointCount itself both pass. With a word count other than two, anzahl stays empty, so
    // missing and surplus words end in the same error as a bad number.
    if (!seite || !anzahl || *anzahl < 0 || *anzahl > pico::HandTracking::JointCount) {
        return "hand-joints needs left or right and a COUNT of joints from 0 to 26";
    }
    step.pico.side = *seite;
    step.pico.jointCount = *anzahl;
    return std::nullopt;
}

}  // namespace

std::optional<std::string> FillPicoStep(std::string_view name, const Words& words, ScenarioStep& step) {
    if (name == "input") {
        step.kind = Kind::Input;
        return Eingabe(words, step);
    }
    if (name == "device") {
        step.kind = Kind::Device;
        return Modell(words, step);
    }
    if (name == "hand") {
        return SeiteDann("hand", words, step, Kind::HandAt, Geste);
    }
    if (name == "controller") {
        return SeiteDann("controller", words, step, Kind::ControllerAt, Taste);
    }
    // Reached for every name not matched above, so the caller must pass only the names of these
    // steps.
    step.kind = Kind::HandJoints;
    return Gelenke(words, step);
}

bool IsPicoStep(ScenarioStep::Kind kind) {
    // ScenarioRunner::Act asks this before its own switch, which would let a kind missing here
    // pass as held without doing anything.
    switch (kind) {
        case Kind::Input:
        case Kind::Device:
        case Kind::HandGesture:
        case Kind::HandAt:
        case Kind::HandJoints:
        case Kind::ControllerAt:
        case Kind::ControllerButton:
            return true;
        default:
            return false;
    }
}

void RunPicoStep(const ScenarioStep& step, SimulatedPicoInput& input) {
    const ScenarioStep::Pico& p = step.pico;
    // Built for every step but meaningful only for HandAt and ControllerAt; for a gesture, x holds
    // the strength.
    const Vec3 ort{step.values[0], step.values[1], step.values[2]};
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
            input.PlaceHand(p.side, ort);
            break;
        case Kind::HandJoints:
            input.SetJointCount(p.side, p.jointCount);
            break;
        case Kind::ControllerAt:
            input.PlaceController(p.side, ort);
            break;
        case Kind::ControllerButton:
            input.SetButton(p.side, p.button, step.on);
            break;
        default:
            break;
    }
}

}  // namespace obl::app
