#pragma once
// The scenes' sound clips from the folder `obl run --sounds DIR` names
// ("oefen/lob.wav" below it), each file read once, when a scene first asks
// for it. A clip that cannot be had (no folder given, the file missing or
// broken) becomes a second of silence with a warning naming the file, so
// the run goes on and whatever waits for a sound's length still moves on.
// Main thread only.

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "engine/AudioClip.h"
#include "scenes/SceneData.h"

namespace obl::scenes {

class SoundFolder {
public:
    explicit SoundFolder(std::optional<std::filesystem::path> ordner) : _ordner(std::move(ordner)) {}

    /// The clip of `datei`, a path below the folder; never empty.
    std::shared_ptr<AudioClip> Lade(const std::string& datei);
    /// Lade, for the scenes; valid while this folder lives.
    KlangQuelle Quelle() {
        return [this](const std::string& datei) { return Lade(datei); };
    }

private:
    std::shared_ptr<AudioClip> Gelesen(const std::string& datei) const;

    std::optional<std::filesystem::path> _ordner;
    std::map<std::string, std::shared_ptr<AudioClip>> _geladen;
};

}  // namespace obl::scenes
