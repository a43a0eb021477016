/*
 * Builds the Oefen scene's record on the first call and returns the same constant object to every
 * caller.
 */
#include "app/scenes/ExperienceSceneData.h"

namespace obl::app {

const ExperienceSceneData& OefenSzenenDaten() {
    static const ExperienceSceneData daten{
        {"Oefen", "Szenen/Oefen.szene"},
        "oefen",
        "Öfen-Erlebnis: Das Erlebnis „Öfen“ ist in dieser Fassung noch nicht gebaut — die Szene bleibt leer.",
    };
    return daten;
}

}  // namespace obl::app
