#pragma once
// What the visitor sees of their own hands and controllers: the hand model's
// bones and fingertips (HandVisual), the bodies of the PICO 4 and the PICO
// Neo 3 controller in their own shape and size, and the pointing ray with
// its reticle (PointerRay). Built into the objects PicoHands makes, which
// PicoHandSteuerung places and switches.

namespace obl {
class Engine;
class PicoHandSteuerung;
}  // namespace obl

namespace obl::scenes {

void BuildPointerModels(Engine& e, PicoHandSteuerung& steuerung);

}  // namespace obl::scenes
