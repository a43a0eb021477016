/*
 * Hands out audio clips by file name and keeps them, so a repeated request gets the same clip;
 * without a folder or a readable file it gives silence instead of an error.
 */
#include "app/KlangOrdner.h"

#include "app/WavClip.h"
#include "app/scenes/BuildScenes.h"
#include "engine/Log.h"

namespace obl::app {

std::shared_ptr<AudioClip> KlangOrdner::Lade(const std::string& datei) {
    auto& clip = _geladen[datei];
    // A new name makes an empty entry, filled here; silence is stored like a real clip.
    if (!clip) {
        clip = Gelesen(datei);
    }
    return clip;
}

std::shared_ptr<AudioClip> KlangOrdner::Gelesen(const std::string& datei) const {
    if (!_ordner) {
        Log::Warning("Klänge: kein Klangordner angegeben (obl run --sounds DIR) — „" + datei +
                     "“ spielt eine Sekunde Stille.");
        return StilleFuer(datei);
    }
    auto clip = WavClip::Load(*_ordner / datei);
    if (!clip) {
        Log::Warning("Klänge: " + clip.error() + " — an seiner Stelle spielt eine Sekunde Stille.");
        return StilleFuer(datei);
    }
    return std::move(*clip);
}

}  // namespace obl::app
