/*
 * Hands out sound clips by file name and keeps them, silence included, so asking again returns the
 * same shared clip.
 */
#include "scenes/SoundFolder.h"

#include "engine/Log.h"
#include "media/WavClip.h"
#include "scenes/BuildScenes.h"

namespace obl::scenes {

std::shared_ptr<AudioClip> SoundFolder::Load(const std::string& file) {
    // A new name gets a null entry, which Read fills. If Read threw, the entry would stay null and
    // the next call would retry.
    auto& clip = _loaded[file];
    if (!clip) {
        clip = Read(file);
    }
    return clip;
}

std::shared_ptr<AudioClip> SoundFolder::Read(const std::string& file) const {
    if (!_folder) {
        Log::Warning("Klänge: kein Klangordner angegeben (obl run --sounds DIR) — „" + file +
                     "“ spielt eine Sekunde Stille.");
        return SilenceFor(file);
    }
    auto clip = media::WavClip::Load(*_folder / file);
    if (!clip) {
        Log::Warning("Klänge: " + clip.error() + " — an seiner Stelle spielt eine Sekunde Stille.");
        return SilenceFor(file);
    }
    return std::move(*clip);
}

}  // namespace obl::scenes
