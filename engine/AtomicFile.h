#pragma once
// Replacing a small file so that a crash at any moment leaves either the old
// content or the new one whole, never a mix: a hidden temporary file beside
// the target is written, flushed to disk and renamed over the target, then
// the folder is flushed (best effort). Missing folders are created.
// Any thread; two writers of the same target never share a temporary file.

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "base/Result.h"

namespace obl {

/// Why a replacement failed; the target is then untouched and no temporary
/// file is left behind.
struct AtomicWriteError {
    enum class Step { CreateFolder, Create, Write, Sync, Close, Rename };
    Step step;
    /// What the failing step acted on: the folder, the temporary file, or the
    /// target (for Rename).
    std::filesystem::path path;
    std::error_code code;
};

/// Flushes `folder`'s entries (names created, renamed or removed in it) to
/// the storage.
[[nodiscard]] Result<void, std::error_code> FlushFolder(const std::filesystem::path& folder);

/// Replaces `target` with `content`. The temporary file is named "." + the
/// target's name + ".tmp-" + random hex digits.
[[nodiscard]] Result<void, AtomicWriteError> ReplaceFileAtomically(const std::filesystem::path& target,
                                                                   std::string_view content);
/// The same with a temporary file named `tempPrefix` + random hex digits,
/// for a caller that must know exactly which names it writes. `beforeRename`,
/// when given, runs once the temporary file is on disk, and its failure ends
/// the replacement before the target changes: what must be durable before
/// the new content may be seen waits there, and its flush overlaps the
/// temporary file's.
[[nodiscard]] Result<void, AtomicWriteError> ReplaceFileAtomically(
    const std::filesystem::path& target, std::string_view content, std::string_view tempPrefix,
    const std::function<Result<void, AtomicWriteError>()>& beforeRename = {});

}  // namespace obl
