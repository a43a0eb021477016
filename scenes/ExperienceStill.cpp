/*
 * Puts a still of a downloaded video on a tile while the file work runs on a thread of its own.
 * Update starts a Reading when no picture shows and the waiting time is over, polls it on later
 * frames and hands the finished one to Show. The worker gets copies of its inputs and writes to
 * its Reading alone; `done` then passes the results to the main thread, where the texture is made.
 */
#include "scenes/ExperienceStill.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <variant>

#include "base/JoiningThread.h"
#include "content/LocalManifest.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "engine/Texture2D.h"
#include "media/video/VideoStill.h"
#include "protocol/SafeName.h"

namespace obl::scenes {

namespace fs = std::filesystem;

namespace {

// The first video's path and a key of its version, or nothing while it is not there.
std::optional<std::pair<std::string, std::string>> FirstVideo(const std::string& folder) {
    const LocalManifest manifest = LocalManifest::Load((fs::path(folder) / VideoDownloader::MerkdateiName).string());
    const std::optional<std::string> name = manifest.GetFileName(1);
    // A missing slot and a name that fails the check both count as no video yet, so an unchecked
    // name is never joined to the folder.
    if (!name || !SafeName::IstSichererDateiname(*name)) {
        return std::nullopt;
    }
    const fs::path path = fs::path(folder) / *name;
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) {
        return std::nullopt;
    }
    // In nanoseconds, whatever the library's own tick and count type (a
    // 128-bit count has no to_string).
    const auto time =
        std::chrono::duration_cast<std::chrono::nanoseconds>(fs::last_write_time(path, ec).time_since_epoch());
    // A file of 5000 bytes gives "path|5000|time", so a replaced file with another size or time
    // counts as a new version.
    return std::pair{path.string(), path.string() + "|" + std::to_string(size) + "|" + std::to_string(time.count())};
}

}  // namespace

// What the thread found; read by the main thread once `done` is set.
struct ExperienceStill::Reading {
    std::string path;
    std::string key;
    std::optional<std::variant<media::VideoStill, std::string>> result;
    std::atomic<bool> done{false};
    // Declared last and so destroyed first, while the fields its function writes to still exist.
    JoiningThread thread;
};

ExperienceStill::ExperienceStill() = default;
// Defined here because unique_ptr needs the complete Reading to delete it.
ExperienceStill::~ExperienceStill() = default;

void ExperienceStill::OnEnable() { _nextLook = 0.0; }

void ExperienceStill::Update() {
    if (_reading) {
        // Pairs with the worker's release store: once this reads true, path, key and result are
        // visible here.
        if (_reading->done.load(std::memory_order_acquire)) {
            // Emptying `_reading` lets a later Update start the next look.
            std::unique_ptr<Reading> finished = std::move(_reading);
            finished->thread.Join();
            Show(*finished);
        }
        return;
    }
    const Image* shown = picture.Get();
    const double now = engine().time().realtimeSinceStartup;
    if ((shown && shown->enabled()) || now < _nextLook) {
        return;
    }
    // A look at 10.0 s allows the next one from 12.0 s.
    _nextLook = now + kLookAgainSeconds;
    StartReading();
}

void ExperienceStill::StartReading() {
    auto reading = std::make_unique<Reading>();
    Reading* r = reading.get();
    const std::string folder = VideoDownloader::VerzeichnisFuer(erlebnisKennung);
    // Copied, because the main thread may change the field while the worker runs.
    const std::string tried = _tried;
    // The manifest and the file are read there too: nothing of it waits on the main thread.
    r->thread = JoiningThread([r, folder, tried] {
        // A version already tried leaves `result` empty, so Show returns at once and a broken file
        // is not decoded and warned about again.
        if (const auto video = FirstVideo(folder); video && video->second != tried) {
            r->path = video->first;
            r->key = video->second;
            r->result = media::VideoStill::Read(video->first, kAtFractionOfLength, kPictureWidth);
        }
        r->done.store(true, std::memory_order_release);
    });
    // The worker may already be running; its pointer stays good, since the move hands over
    // ownership and leaves the Reading where it is.
    _reading = std::move(reading);
}

void ExperienceStill::Show(Reading& reading) {
    if (!reading.result) {
        return;
    }
    // Noted before the outcome is looked at, so that a failed version counts as tried too.
    _tried = reading.key;
    if (const auto* why = std::get_if<std::string>(&*reading.result)) {
        Log::Warning("Standbild: „" + reading.path + "“ ist nicht lesbar (" + *why + "); die Kachel bleibt ohne Bild",
                     this);
        return;
    }
    Image* tile = picture.Get();
    if (!tile) {
        return;
    }
    const auto& still = std::get<media::VideoStill>(*reading.result);
    // From here on `picture` is this texture and hides the tile field of the same name.
    auto picture = std::make_shared<Texture2D>(still.width, still.height, false);
    std::vector<Color> pixels;
    pixels.reserve(still.rgba.size() / 4);
    // Four bytes make one pixel: 255, 0, 51 become 1.0, 0.0, 0.2, and the fourth is replaced by
    // full opacity. The bound skips an incomplete last pixel.
    for (std::size_t i = 0; i + 3 < still.rgba.size(); i += 4) {
        pixels.push_back({still.rgba[i] / 255.0f, still.rgba[i + 1] / 255.0f, still.rgba[i + 2] / 255.0f, 1.0f});
    }
    (void)picture->SetPixels(pixels);
    picture->Apply();
    tile->sprite = std::move(picture);
    tile->SetEnabled(true);
}

}  // namespace obl::scenes
