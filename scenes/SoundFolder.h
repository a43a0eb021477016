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
    explicit SoundFolder(std::optional<std::filesystem::path> folder) : _folder(std::move(folder)) {}

    /// The clip of `file`, a path below the folder; never empty.
    std::shared_ptr<AudioClip> Load(const std::string& file);
    /// Load, for the scenes; valid while this folder lives.
    SoundSource Source() {
        return [this](const std::string& file) { return Load(file); };
    }

private:
    std::shared_ptr<AudioClip> Read(const std::string& file) const;

    std::optional<std::filesystem::path> _folder;
    std::map<std::string, std::shared_ptr<AudioClip>> _loaded;
};

}  // namespace obl::scenes
