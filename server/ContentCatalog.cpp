/*
 * Turns an experience id, and for downloads a file name, into regular files on disk. The id is
 * first mapped to a folder below the root; its slots then come from slots.json or, without one,
 * from the video files sorted by name; last, a slot is resolved to a real path with size and
 * modification time. Folder and video paths pass the same confinement check, which relies on the
 * canonical root that Open sets up.
 */
#include "server/ContentCatalog.h"

#include "protocol/SafeName.h"
#include "server/AccessLog.h"

#include <sys/stat.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <sstream>

namespace obl::server {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Compares whole path components, not text: with the root /srv/media, /srv/media2/a.mp4 is outside
// although the strings start alike. The root itself does not count as inside, since a component
// must follow it.
bool IsInside(const fs::path& path, const fs::path& root) {
    auto [rootEnd, pathIt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end() && pathIt != path.end();
}

std::string LabelFromFileName(const std::string& fileName) { return fs::path(fileName).stem().string(); }

}  // namespace

ContentCatalog::ContentCatalog(fs::path realRoot, AccessLog& log) : _root(std::move(realRoot)), _warnings(log) {}

Result<std::unique_ptr<ContentCatalog>> ContentCatalog::Open(const fs::path& root, AccessLog& log) {
    std::error_code ec;
    // Confinement compares paths with this root component by component, so it must be absolute and
    // free of symlinks. canonical also fails for a path that does not exist.
    fs::path real = fs::canonical(root, ec);
    if (ec || !fs::is_directory(real, ec)) {
        return Unexpected("content root is not a directory: " + root.string());
    }
    return std::unique_ptr<ContentCatalog>(new ContentCatalog(std::move(real), log));
}

bool ContentCatalog::IsVideoFileName(std::string_view name) {
    static constexpr std::array<std::string_view, 5> Extensions = {".mp4", ".m4v", ".mov", ".mkv", ".webm"};
    const std::string lower = Lower(name);
    return std::any_of(Extensions.begin(), Extensions.end(),
                       [&](std::string_view ext) { return lower.size() > ext.size() && lower.ends_with(ext); });
}

ContentCatalog::Listing ContentCatalog::Slots(std::string_view experience) const {
    Listing listing;
    const auto folder = ExperienceFolder(experience);
    if (!folder) {
        return listing;
    }
    // Three outcomes: an error when slots.json is there but unusable, an empty optional when there
    // is none, a vector otherwise. An empty vector is still a list and does not fall back to the
    // video files.
    auto listed = ListedSlots(*folder);
    if (!listed) {
        listing.error = std::move(listed).error();
        listing.status = Status::Broken;
        return listing;
    }
    const auto& slots = *listed;
    for (const auto& slot : slots ? *slots : DefaultSlots(*folder)) {
        if (auto entry = Resolve(*folder, slot)) {
            listing.slots.push_back(std::move(*entry));
        }
    }
    if (!slots) {
        // Without a list, slots count the files actually served.
        for (std::size_t i = 0; i < listing.slots.size(); ++i) {
            // Resolve may have dropped files: of a, b and c numbered 1 to 3, losing b makes c slot
            // 2. Numbers from slots.json are left alone and may have gaps.
            listing.slots[i].slot = static_cast<std::int32_t>(i + 1);
        }
    }
    listing.status = Status::Found;
    return listing;
}

std::optional<ContentCatalog::Entry> ContentCatalog::File(std::string_view experience,
                                                          std::string_view fileName) const {
    // Only the file asked for is resolved: resolving every listed path for
    // each request of a fleet cost a symlink lookup per path component.
    const auto folder = ExperienceFolder(experience);
    if (!folder) {
        return std::nullopt;
    }
    const auto listed = ListedSlots(*folder);
    if (!listed) {
        return std::nullopt;
    }
    for (const auto& slot : *listed ? **listed : DefaultSlots(*folder)) {
        if (slot.fileName == fileName) {
            // The first slot with this name decides, even when it cannot be resolved; a later
            // duplicate is not tried.
            return Resolve(*folder, slot);
        }
    }
    return std::nullopt;
}

std::vector<std::string> ContentCatalog::ExperienceIds() const {
    std::vector<std::string> ids;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(_root, ec)) {
        const std::string id = item.path().filename().string();
        // An experience is a folder with a slots.json or with videos; a
        // folder of anything else (the sample content's sounds) is none.
        const auto folder = ExperienceFolder(id);
        std::error_code ec;
        // A slots.json counts by its presence alone, so a folder with a broken one is still listed
        // and Slots can then report it as Broken.
        if (folder && (fs::exists(*folder / SlotsFile::FileName, ec) || !DefaultSlots(*folder).empty())) {
            ids.push_back(id);
        }
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::optional<fs::path> ContentCatalog::ExperienceFolder(std::string_view experience) const {
    // The dot test hides folders such as ".new" and rules out "." and ".." before the id is joined
    // to the root.
    if (!SafeName::IstSichererDateiname(experience) || experience.front() == '.') {
        return std::nullopt;
    }
    auto folder = Confined(_root / fs::path(std::string(experience)));
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) {
        return std::nullopt;
    }
    return folder;
}

std::optional<fs::path> ContentCatalog::Confined(const fs::path& path) const {
    // None from the cheap check is no refusal: canonical then settles missing paths and symlinks.
    // A link whose target stays below the root is accepted, under the target's path.
    if (auto plain = PlainBelowRoot(path)) {
        return plain;
    }
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) {
        return std::nullopt;
    }
    if (!IsInside(real, _root)) {
        _warnings.WarnDistinct("outside the content root, not served: " + path.string());
        return std::nullopt;
    }
    return real;
}

std::optional<fs::path> ContentCatalog::PlainBelowRoot(const fs::path& path) const {
    // The root is a real path already. Below it, a path without a symlink,
    // "." or ".." is its own real path: a few lstat calls instead of a
    // readlink for every component, for every request of a fleet.
    const fs::path relative = path.lexically_relative(_root);
    if (relative.empty() || *relative.begin() == "..") {
        return std::nullopt;
    }
    // With the root /srv/media, the path /srv/media/tour/a.mp4 has /srv/media/tour checked first,
    // then the file. It has to be lstat, as stat would follow a link and hide it.
    fs::path walked = _root;
    for (const auto& part : relative) {
        if (part == "." || part == ".." || part.empty()) {
            return std::nullopt;
        }
        walked /= part;
        struct stat st {};
        if (::lstat(walked.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) {
            return std::nullopt;
        }
    }
    return walked;
}

Result<std::optional<std::vector<SlotsFile::Slot>>> ContentCatalog::ListedSlots(const fs::path& folder) const {
    const fs::path file = folder / SlotsFile::FileName;
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return std::optional<std::vector<SlotsFile::Slot>>();
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Inserting the buffer leaves the state of `in` as opening set it, so this catches a file that
    // could not be opened. An empty file sets the fail bit on `text` alone and goes to Parse as an
    // empty string.
    if (!in) {
        return Unexpected(file.string() + ": cannot be read");
    }
    auto slots = SlotsFile::Parse(text.str());
    if (!slots) {
        return Unexpected(file.string() + ": " + slots.error());
    }
    return std::optional(std::move(*slots));
}

std::vector<SlotsFile::Slot> ContentCatalog::DefaultSlots(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        // Dot files are hidden on purpose: copy a new video in under ".name"
        // and rename it, and no device ever sees it half written.
        if (name.front() != '.' && IsVideoFileName(name) && SafeName::IstSichererDateiname(name)) {
            names.push_back(name);
        }
    }
    // Directory order is unspecified, so sorting must come before numbering. The order is by byte:
    // "10.mp4" comes before "2.mp4".
    std::sort(names.begin(), names.end());
    std::vector<SlotsFile::Slot> slots;
    for (std::size_t i = 0; i < names.size(); ++i) {
        slots.push_back({static_cast<std::int32_t>(i + 1), LabelFromFileName(names[i]), names[i]});
    }
    return slots;
}

std::optional<ContentCatalog::Entry> ContentCatalog::Resolve(const fs::path& folder,
                                                             const SlotsFile::Slot& slot) const {
    if (!SafeName::IstSichererDateiname(slot.fileName)) {
        _warnings.WarnDistinct("slot " + std::to_string(slot.slot) +
                               " skipped, name reserved for the device's store: " + (folder / slot.fileName).string());
        return std::nullopt;
    }
    const auto real = Confined(folder / fs::path(slot.fileName));
    struct stat st {};
    // The order matters: the path is tested before it is dereferenced, and st is read only once
    // stat has filled it. A folder named x.mp4 ends here too.
    if (!real || ::stat(real->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        _warnings.WarnDistinct("slot " + std::to_string(slot.slot) +
                               " skipped, no regular file: " + (folder / slot.fileName).string());
        return std::nullopt;
    }
    const std::int64_t mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    return Entry{slot.slot, slot.label, slot.fileName, *real, static_cast<std::int64_t>(st.st_size), mtimeNs};
}

}  // namespace obl::server
