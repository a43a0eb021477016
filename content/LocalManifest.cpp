/*
 * Keeps the list of slots with their digests and file names, and moves it between memory and a
 * JSON file. Load reads a bounded amount of text, parses it through FromJson and drops unusable
 * entries; Set changes memory only, until Save writes ToJson's text through an atomic replace.
 * Save and RemoveStaleTempFiles derive the same temporary-file prefix from the manifest's name,
 * which is how leftovers are recognised.
 */
#include "content/LocalManifest.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "engine/AtomicFile.h"
#include "engine/BoundedRead.h"
#include "engine/Log.h"
#include "protocol/JsonRecord.h"
#include "protocol/StoreNames.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

/// Entries no sync run writes: slot numbers start at 1, and a slot has one
/// entry (reads take the first). Dropped, so that junk costs nothing later.
std::size_t DropUnusable(std::vector<LocalManifest::Entry>& entries) {
    std::unordered_set<std::int32_t> gesehen;
    const std::size_t vorher = entries.size();
    // A slot below 1 is rejected before it reaches the set; for the rest, a failed insert marks a
    // repeat. Slots 3, 0, 3 keep the first 3 and return 3 - 1 = 2. The set is captured by
    // reference because the algorithm may copy the predicate.
    std::erase_if(entries,
                  [&gesehen](const LocalManifest::Entry& e) { return e.slot < 1 || !gesehen.insert(e.slot).second; });
    return vorher - entries.size();
}

/// The reason a save failed, in the words of the store's other errors.
std::string DescribeSaveError(const AtomicWriteError& e) {
    using Step = AtomicWriteError::Step;
    const std::string pfad = e.path.string();
    switch (e.step) {
        case Step::CreateFolder:
            return "Ordner '" + pfad + "' nicht anlegbar: " + e.code.message();
        case Step::Create:
            return "'" + pfad + "' nicht anlegbar: " + e.code.message();
        case Step::Write:
            return "Schreiben von '" + pfad + "' fehlgeschlagen: " + e.code.message();
        case Step::Sync:
            return "Sichern von '" + pfad + "' fehlgeschlagen: " + e.code.message();
        case Step::Close:
            return "Schließen von '" + pfad + "' fehlgeschlagen: " + e.code.message();
        case Step::Rename:
            return "'" + pfad + "' nicht ersetzbar: " + e.code.message();
    }
    return pfad + ": " + e.code.message();
}

}  // namespace

LocalManifest LocalManifest::Load(const std::string& path) {
    // A folder of that name is no manifest file, just as a missing one.
    std::error_code ec;
    // The error_code overloads do not throw, and a path whose status cannot be read counts as
    // missing.
    if (!fs::exists(path, ec) || fs::is_directory(path, ec)) {
        return {};
    }
    // Only the result is empty: the file on disk stays as it is until a later Save replaces it.
    const auto unlesbar = [](const std::string& grund) {
        Log::Warning("Lokales Manifest unlesbar, wird neu angelegt: " + grund);
        return LocalManifest{};
    };
    const auto text = ReadFileBounded(path, MaxFileBytes);
    // Tested ahead of the general read error so that the warning can name the limit, 4 * 1024 *
    // 1024 = 4194304 bytes.
    if (!text && text.error() == std::errc::file_too_large) {
        return unlesbar("'" + path + "' größer als " + std::to_string(MaxFileBytes) + " Bytes");
    }
    if (!text) {
        return unlesbar("'" + path + "' nicht lesbar: " + text.error().message());
    }
    auto m = FromJson(*text);
    if (!m) {
        return unlesbar(m.error());
    }
    // Empty input parses to no manifest rather than to an error, so it becomes an empty one here
    // without a warning.
    LocalManifest manifest = std::move(*m).value_or(LocalManifest{});
    if (const std::size_t verworfen = DropUnusable(manifest.entries)) {
        Log::Warning("Lokales Manifest: " + std::to_string(verworfen) +
                     " unbrauchbare Einträge übergangen (Slot kleiner als 1 oder doppelt)");
    }
    return manifest;
}

int LocalManifest::RemoveStaleTempFiles(const std::string& path) {
    const fs::path datei(path);
    const std::string prefix = StoreNames::TempPrefix(datei.filename().string());
    int entfernt = 0;
    std::error_code ec;
    // An error while opening or advancing ends the scan quietly, and the files removed up to then
    // still count.
    for (fs::directory_iterator it(datei.parent_path(), ec), ende; !ec && it != ende; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Kept apart from ec, so that one file that cannot be checked or removed is skipped
        // instead of ending the loop.
        std::error_code weg;
        if (name.starts_with(prefix) && it->is_regular_file(weg) && fs::remove(it->path(), weg)) {
            ++entfernt;
        }
    }
    if (entfernt > 0) {
        Log::Warning("Lokales Manifest: " + std::to_string(entfernt) + " liegengebliebene Zwischendateien entfernt");
    }
    return entfernt;
}

namespace {

// The keys must match those ToJson writes, or a saved manifest would not read back.
Result<LocalManifest::Entry> ReadEntry(const json::Json& o) {
    json::RecordReader r(o, "Eintrag");
    LocalManifest::Entry e;
    r.Read("slot", e.slot);
    r.Read("sha256", e.sha256);
    r.Read("fileName", e.fileName);
    return r.Take(std::move(e));
}

}  // namespace

Result<std::optional<LocalManifest>> LocalManifest::FromJson(std::string_view text) {
    auto entries = json::ParseList<Entry>(text, "Lokales Manifest", "entries", ReadEntry);
    if (!entries) {
        return Unexpected(std::move(entries).error());
    }
    // The outer result says whether the text could be parsed, the inner optional whether it held
    // anything, and callers need to tell the two apart.
    if (!*entries) {
        return std::optional<LocalManifest>();
    }
    LocalManifest m;
    m.entries = std::move(**entries);
    return std::optional<LocalManifest>(std::move(m));
}

std::string LocalManifest::ToJson() const {
    // Created explicitly as an array, since a default Json value is null and an empty manifest
    // would then be written without a list.
    json::Json list = json::Json::array();
    for (const Entry& e : entries) {
        json::Json o = json::Json::object();
        o["slot"] = e.slot;
        o["sha256"] = e.sha256;
        o["fileName"] = e.fileName;
        list.push_back(std::move(o));
    }
    json::Json root = json::Json::object();
    root["entries"] = std::move(list);
    return json::Dump(root);
}

// No value means that the slot has no entry; an entry with an empty digest still gives a string.
std::optional<std::string> LocalManifest::GetHash(int slot) const {
    for (const Entry& e : entries) {
        if (e.slot == slot) {
            return e.sha256;
        }
    }
    return std::nullopt;
}

std::optional<std::string> LocalManifest::GetFileName(int slot) const {
    for (const Entry& e : entries) {
        if (e.slot == slot) {
            return e.fileName;
        }
    }
    return std::nullopt;
}

// An existing entry keeps its place and has both strings replaced. The slot is not checked here,
// but Load would drop one below 1 the next time.
void LocalManifest::Set(int slot, const std::string& sha256, const std::string& fileName) {
    for (Entry& e : entries) {
        if (e.slot == slot) {
            e.sha256 = sha256;
            e.fileName = fileName;
            return;
        }
    }
    entries.push_back(Entry{slot, sha256, fileName});
}

Result<void> LocalManifest::Save(const std::string& path) const {
    // A crash at any point leaves either the old file or the new one whole.
    // The temporary file's name is one the safe-name rule keeps every slot away from.
    const std::string tempPrefix = StoreNames::TempPrefix(fs::path(path).filename().string());
    if (const auto written = ReplaceFileAtomically(path, ToJson(), tempPrefix); !written) {
        return Unexpected(DescribeSaveError(written.error()));
    }
    return {};
}

Result<void> LocalManifest::Save(const std::string& path, const fs::path& flushFirst) const {
    // Two flushes at once cost the storage about one: the folder's runs on
    // its own thread while the temporary file is written and flushed.
    auto ordner = std::async(std::launch::async, [flushFirst] { return FlushFolder(flushFirst); });
    // Handed to the replace as its last step before the rename, so a failed folder flush keeps the
    // old record in place and is reported as a Sync error on that folder.
    const auto abwarten = [&]() -> Result<void, AtomicWriteError> {
        auto gesichert = ordner.get();
        // A missing folder is no failure: no file can have been renamed into it.
        if (!gesichert && gesichert.error() != std::errc::no_such_file_or_directory) {
            return Unexpected(AtomicWriteError{AtomicWriteError::Step::Sync, flushFirst, gesichert.error()});
        }
        return {};
    };
    const std::string tempPrefix = StoreNames::TempPrefix(fs::path(path).filename().string());
    const auto written = ReplaceFileAtomically(path, ToJson(), tempPrefix, abwarten);
    // get() in abwarten leaves the future invalid. It is still valid when the replace failed
    // before reaching abwarten; the flush is then waited for and its result ignored, as the write
    // error is the one reported.
    if (ordner.valid()) {
        ordner.wait();
    }
    if (!written) {
        return Unexpected(DescribeSaveError(written.error()));
    }
    return {};
}

}  // namespace obl
