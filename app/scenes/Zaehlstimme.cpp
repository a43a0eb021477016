/*
 * Follows a zone's stick count by subscription and plays the matching clip when it rises.
 */
#include "app/scenes/Zaehlstimme.h"

#include "engine/AudioSource.h"
#include "stoves/StickCounter.h"

namespace obl::app {

void Zaehlstimme::Start() {
    Event<int>* gezaehlt = zone ? zone->StickCountChanged() : nullptr;
    if (!gezaehlt) {
        return;
    }
    // Sticks already in the zone at this point are not announced.
    _zuletzt = static_cast<int>(zone->sticks.size());
    _abo = gezaehlt->Subscribe([this](int anzahl) { Gezaehlt(anzahl); });
}

void Zaehlstimme::Gezaehlt(int anzahl) {
    const bool gestiegen = anzahl > _zuletzt;
    _zuletzt = anzahl;
    if (!gestiegen || anzahl < 1 || anzahl > static_cast<int>(zahlen.size()) || !stimme) {
        return;
    }
    // A count of 2 picks index 1; an empty slot stays silent.
    if (const auto& zahl = zahlen[static_cast<std::size_t>(anzahl - 1)]) {
        stimme->PlayOneShot(zahl);
    }
}

}  // namespace obl::app
