// VideoDownloader: lifecycle and the video store's operations.

#include "content/VideoDownloader.h"

#include <filesystem>
#include <system_error>

#include "engine/Culture.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/ThreadCheck.h"
#include "platform/DeviceIdentity.h"
#include "protocol/SafeName.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

// A path that cannot be examined counts as no file, and so does a directory; nothing is thrown.
bool FileExists(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

}  // namespace

// Without a current engine the result is the relative path "Videos".
std::string VideoDownloader::WurzelVerzeichnis() {
    const Engine* e = Engine::Current();
    const std::string data = e ? e->persistentDataPath : std::string();
    return (fs::path(data) / "Videos").string();
}

// Joining an absolute path replaces the root instead of extending it, so an id has to pass
// IstSichererDateiname first, as in HatVollstaendigenBestand.
std::string VideoDownloader::VerzeichnisFuer(std::string_view erlebnisKennung) {
    return (fs::path(WurzelVerzeichnis()) / fs::path(erlebnisKennung)).string();
}

// The server applies the very same rule, so a name it hands out is one we accept.
bool VideoDownloader::IstSichererDateiname(std::string_view name) { return SafeName::IstSichererDateiname(name); }

bool VideoDownloader::HatVollstaendigenBestand(std::string_view erlebnisKennung, int erwarteteSlots) {
    OBL_ASSERT_MAIN_THREAD();
    // With zero slots the loop below would check nothing and report a complete stock.
    if (erwarteteSlots <= 0 || !IstSichererDateiname(erlebnisKennung)) {
        return false;
    }
    const fs::path folder(VerzeichnisFuer(erlebnisKennung));
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        return false;
    }
    const LocalManifest manifest = LocalManifest::Load((folder / MerkdateiName).string());
    // Slots count from 1, so 3 expected slots means 1, 2 and 3; further entries are ignored. The
    // recorded names are tested again before they become paths. Only presence is checked here, not
    // size or digest.
    for (int slot = 1; slot <= erwarteteSlots; ++slot) {
        const auto name = manifest.GetFileName(slot);
        if (!name || !IstSichererDateiname(*name) || !FileExists(folder / *name)) {
            return false;
        }
    }
    return true;
}

// Judges by the recorded entries alone, without an expected slot count, so an empty manifest has
// to be refused explicitly or it would pass as complete.
bool VideoDownloader::HatVollstaendigenLokalenStand(const std::string& videosVerzeichnis,
                                                    const LocalManifest& localManifest) const {
    if (localManifest.entries.empty()) {
        return false;
    }
    for (const auto& entry : localManifest.entries) {
        if (entry.fileName.empty() || !FileExists(fs::path(videosVerzeichnis) / entry.fileName)) {
            return false;
        }
    }
    return true;
}

// A start at 10.0 s and a clock at 12.3456 s give 2345.
std::int64_t VideoDownloader::DurationMsSince(double startzeit) const {
    return static_cast<std::int64_t>((engine().time().realtimeSinceStartup - startzeit) * 1000.0);
}

const std::string& VideoDownloader::DeviceId() const {
    OBL_ASSERT_MAIN_THREAD();
    // Settled on the first call and kept: givenDeviceId has to be set before then, as a later
    // change has no effect.
    if (!_deviceId) {
        _deviceId = givenDeviceId.empty() ? DeviceIdentity::Get(engine().persistentDataPath) : givenDeviceId;
    }
    return *_deviceId;
}

void VideoDownloader::OnDestroy() {
    StopPing();
    GibGeraetFrei();
    BeendeLadeDienst();
}

}  // namespace obl
