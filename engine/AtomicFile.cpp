/*
 * Writes new content to a temporary file and renames it over the target only when every earlier
 * step has succeeded. ReplaceFileAtomically runs the steps in a fixed order: create the folder,
 * create, write, sync and close the file, call the optional hook, rename, flush the folder. A
 * failure before or at the rename returns the step, path and error code, while TempFile's
 * destructor removes the temporary name.
 */
#include "engine/AtomicFile.h"

#include <cerrno>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "base/OwnedFd.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

using Step = AtomicWriteError::Step;

Unexpected<AtomicWriteError> Failed(Step step, fs::path path, std::error_code code) {
    return Unexpected(AtomicWriteError{step, std::move(path), code});
}

// Reads errno, so it must be called straight after the system call that failed.
Unexpected<AtomicWriteError> Failed(Step step, fs::path path) {
    return Failed(step, std::move(path), std::error_code(errno, std::system_category()));
}

/// Removes the temporary file unless committed; its descriptor closes itself.
class TempFile {
public:
    explicit TempFile(fs::path path) : _path(std::move(path)) {}
    ~TempFile() {
        if (!_committed) {
            ::unlink(_path.c_str());
        }
    }
    // A copy would have its own committed flag and unlink the name a second time.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    const fs::path& path() const { return _path; }
    void Commit() { _committed = true; }

private:
    fs::path _path;
    bool _committed = false;
};

fs::path TempNameBeside(const fs::path& target, std::string_view prefix) {
    std::random_device rd;
    std::ostringstream name;
    name << prefix << std::hex << rd() << rd();
    // It must share the target's folder, because rename cannot move a file across file systems.
    return target.parent_path() / name.str();
}

}  // namespace

Result<void, std::error_code> FlushFolder(const fs::path& folder) {
    // A bare file name has an empty parent path, which means the current directory.
    auto dir = OwnedFd::Open(folder.empty() ? fs::path(".") : folder, O_RDONLY | O_DIRECTORY);
    if (!dir) {
        return Unexpected(dir.error());
    }
    if (::fsync(dir->get()) != 0) {
        return Unexpected(std::error_code(errno, std::generic_category()));
    }
    return {};
}

Result<void, AtomicWriteError> ReplaceFileAtomically(const fs::path& target, std::string_view content) {
    // For "save/state.json" the prefix is ".state.json.tmp-". The joined string lives until the
    // call returns, so the view of it stays valid.
    return ReplaceFileAtomically(target, content, "." + target.filename().string() + ".tmp-");
}

Result<void, AtomicWriteError> ReplaceFileAtomically(
    const fs::path& target, std::string_view content, std::string_view tempPrefix,
    const std::function<Result<void, AtomicWriteError>()>& beforeRename) {
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            return Failed(Step::CreateFolder, folder, ec);
        }
    }
    // Declared before the descriptor, so that it is closed before the file is removed.
    TempFile tmp(TempNameBeside(target, tempPrefix));
    // O_EXCL makes the open fail if the name already exists, so no other writer's file is ever
    // written into.
    auto fd = OwnedFd::Open(tmp.path(), O_WRONLY | O_CREAT | O_EXCL);
    if (!fd) {
        return Failed(Step::Create, tmp.path(), fd.error());
    }
    if (auto wrote = WriteAll(fd->get(), content); !wrote) {
        return Failed(Step::Write, tmp.path(), wrote.error());
    }
    // Without this, the rename could reach the disk before the data, and a crash could leave the
    // target empty or cut short.
    if (::fsync(fd->get()) != 0) {
        return Failed(Step::Sync, tmp.path());
    }
    // Closed by hand because an error in the descriptor's destructor could not be returned.
    if (auto closed = fd->Close(); !closed) {
        return Failed(Step::Close, tmp.path(), closed.error());
    }
    if (beforeRename) {
        OBL_TRY(beforeRename());
    }
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) {
        return Failed(Step::Rename, target);
    }
    // From here the temporary name is gone and the new content is in place, so nothing later is
    // reported as a failure.
    tmp.Commit();
    // The rename itself has happened; durability is best effort here.
    (void)FlushFolder(folder);
    return {};
}

}  // namespace obl
