#pragma once
// The local manifest: what has been downloaded and accepted, kept beside the
// videos in "manifest.local.json".

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace obl {

class LocalManifest {
public:
    struct Entry {
        std::int32_t slot = 0;
        std::string sha256;
        std::string fileName;
        bool operator==(const Entry&) const = default;
    };

    std::vector<Entry> entries;

    /// Tens of thousands of entries; a file beyond it is unreadable.
    static constexpr std::size_t MaxFileBytes = 4u * 1024u * 1024u;

    /// Reads the file at `path`. Never fails: a missing or empty file (or a
    /// folder in its place) gives an empty manifest silently; an unreadable,
    /// malformed or oversized one logs a warning and gives an empty one.
    /// Entries no run writes (slot below 1, a slot's second entry) are
    /// dropped with a warning.
    static LocalManifest Load(const std::string& path);
    /// Removes the temporary files that saves of `path` interrupted by a
    /// crash left beside it; the number removed. Only while no save of it
    /// runs.
    static int RemoveStaleTempFiles(const std::string& path);
    /// Parses the manifest form; empty input gives none; malformed input
    /// gives the reason.
    [[nodiscard]] static Result<std::optional<LocalManifest>> FromJson(std::string_view json);
    std::string ToJson() const;

    /// sha256 / fileName of the first entry for `slot`; none without entry.
    std::optional<std::string> GetHash(int slot) const;
    std::optional<std::string> GetFileName(int slot) const;
    /// Updates the first entry for `slot`, or appends one.
    void Set(int slot, const std::string& sha256, const std::string& fileName);
    /// Writes crash-safely (temporary file in the same folder, flushed, then
    /// renamed over `path`); creates missing folders. Gives the reason when
    /// the file could not be written (the previous one then stays).
    [[nodiscard]] Result<void> Save(const std::string& path) const;
    /// Save, with `flushFirst` flushed alongside the temporary file and
    /// before the new record replaces the old: the folder into which the
    /// files it names were renamed.
    [[nodiscard]] Result<void> Save(const std::string& path, const std::filesystem::path& flushFirst) const;

    bool operator==(const LocalManifest&) const = default;
};

}  // namespace obl
