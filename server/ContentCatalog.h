#pragma once
// What the content root offers: one folder per experience id, each with its
// video files and an optional "slots.json". Read fresh on every call, so files
// the operator adds or replaces show up without a restart.
//
// Confinement: a request only ever reaches a file that this catalog lists, and
// a listed file is used only when its real path (after resolving symlinks) lies
// inside the content root. A symlink to a file elsewhere is skipped with a
// warning; to serve another disk, mount or bind it below the root. Each such
// warning goes out once a minute, not on every request that meets it.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "server/ProblemLog.h"
#include "server/SlotsFile.h"

namespace obl::server {

class AccessLog;

class ContentCatalog {
public:
    /// One slot of an experience with the file that backs it.
    struct Entry {
        std::int32_t slot = 0;
        std::string label;
        std::string fileName;
        std::filesystem::path path;  ///< real path inside the content root
        std::int64_t sizeBytes = 0;
        std::int64_t mtimeNs = 0;
    };

    enum class Status { Found, UnknownExperience, Broken };

    struct Listing {
        Status status = Status::UnknownExperience;
        std::vector<Entry> slots;  ///< in slot order of slots.json, else by file name
        std::string error;         ///< why the listing is Broken
    };

    /// Fails when `root` is not a readable directory. `log` must outlive the
    /// catalog.
    static Result<std::unique_ptr<ContentCatalog>> Open(const std::filesystem::path& root, AccessLog& log);

    /// The slots of an experience. UnknownExperience for an unsafe id or one
    /// without folder; Broken when its slots.json cannot be used.
    Listing Slots(std::string_view experience) const;

    /// The listed slot whose fileName is exactly `fileName`; none otherwise.
    std::optional<Entry> File(std::string_view experience, std::string_view fileName) const;

    /// Ids of the experience folders now in the root, sorted: folders with a
    /// slots.json or at least one video file.
    std::vector<std::string> ExperienceIds() const;

    /// The real path of the content root.
    const std::filesystem::path& Root() const { return _root; }

    /// True for the file name extensions served as videos without slots.json.
    static bool IsVideoFileName(std::string_view name);

private:
    ContentCatalog(std::filesystem::path realRoot, AccessLog& log);

    std::optional<std::filesystem::path> ExperienceFolder(std::string_view experience) const;
    std::optional<std::filesystem::path> Confined(const std::filesystem::path& path) const;
    /// `path` itself when it lies below the root with no symlink on the way.
    std::optional<std::filesystem::path> PlainBelowRoot(const std::filesystem::path& path) const;
    /// The slots of the folder's slots.json, none without one, or why it
    /// cannot be read.
    Result<std::optional<std::vector<SlotsFile::Slot>>> ListedSlots(const std::filesystem::path& folder) const;
    std::vector<SlotsFile::Slot> DefaultSlots(const std::filesystem::path& folder) const;
    std::optional<Entry> Resolve(const std::filesystem::path& folder, const SlotsFile::Slot& slot) const;

    std::filesystem::path _root;
    mutable ProblemLog _warnings;
};

}  // namespace obl::server
