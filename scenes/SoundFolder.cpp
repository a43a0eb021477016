#include "scenes/SoundFolder.h"

#include "engine/Log.h"
#include "media/WavClip.h"
#include "scenes/BuildScenes.h"

namespace obl::scenes {

std::shared_ptr<AudioClip> SoundFolder::Lade(const std::string& datei) {
    auto& clip = _geladen[datei];
    if (!clip) {
        clip = Gelesen(datei);
    }
    return clip;
}

std::shared_ptr<AudioClip> SoundFolder::Gelesen(const std::string& datei) const {
    if (!_ordner) {
        Log::Warning("Klänge: kein Klangordner angegeben (obl run --sounds DIR) — „" + datei +
                     "“ spielt eine Sekunde Stille.");
        return StilleFuer(datei);
    }
    auto clip = media::WavClip::Load(*_ordner / datei);
    if (!clip) {
        Log::Warning("Klänge: " + clip.error() + " — an seiner Stelle spielt eine Sekunde Stille.");
        return StilleFuer(datei);
    }
    return std::move(*clip);
}

}  // namespace obl::scenes
