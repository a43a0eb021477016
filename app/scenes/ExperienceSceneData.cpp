#include "app/scenes/ExperienceSceneData.h"

namespace obl::app {

const ExperienceSceneData& SchulSzenenDaten() {
    static const ExperienceSceneData daten{
        {"Schule", "Szenen/Schule.szene"},
        "schule",
        "Schul-Erlebnis: Das Erlebnis „Schule“ ist in dieser Fassung noch nicht gebaut — die Szene bleibt leer.",
    };
    return daten;
}

const ExperienceSceneData& OefenSzenenDaten() {
    static const ExperienceSceneData daten{
        {"Oefen", "Szenen/Oefen.szene"},
        "oefen",
        "Öfen-Erlebnis: Das Erlebnis „Öfen“ ist in dieser Fassung noch nicht gebaut — die Szene bleibt leer.",
    };
    return daten;
}

}  // namespace obl::app
