#include "engine/AtomicFile.h"

#include <cerrno>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace obl {

namespace fs = std::filesystem;

namespace {

using Step = AtomicWriteError::Step;

AtomicWriteError Failed(Step step, fs::path path) {
    return {step, std::move(path), std::error_code(errno, std::system_category())};
}

/// Closes the descriptor and removes the temporary file unless committed.
class TempFile {
public:
    explicit TempFile(fs::path path) : _path(std::move(path)) {
        _fd = ::open(_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    }
    ~TempFile() {
        if (_fd >= 0) {
            ::close(_fd);
        }
        if (!_committed) {
            ::unlink(_path.c_str());
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    bool IsOpen() const { return _fd >= 0; }
    int fd() const { return _fd; }
    const fs::path& path() const { return _path; }
    /// Closes now; close can report a failed write.
    bool Close() { return ::close(std::exchange(_fd, -1)) == 0; }
    void Commit() { _committed = true; }

private:
    fs::path _path;
    int _fd = -1;
    bool _committed = false;
};

fs::path TempNameBeside(const fs::path& target, std::string_view prefix) {
    std::random_device rd;
    std::ostringstream name;
    name << prefix << std::hex << rd() << rd();
    return target.parent_path() / name.str();
}

bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

void SyncFolder(const fs::path& folder) {
    const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        return;  // the rename itself has happened; durability is best effort here
    }
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

std::optional<AtomicWriteError> ReplaceFileAtomically(const fs::path& target, std::string_view content) {
    return ReplaceFileAtomically(target, content, "." + target.filename().string() + ".tmp-");
}

std::optional<AtomicWriteError> ReplaceFileAtomically(const fs::path& target, std::string_view content,
                                                      std::string_view tempPrefix) {
    const fs::path folder = target.parent_path();
    if (!folder.empty()) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            return AtomicWriteError{Step::CreateFolder, folder, ec};
        }
    }
    TempFile tmp(TempNameBeside(target, tempPrefix));
    if (!tmp.IsOpen()) {
        return Failed(Step::Create, tmp.path());
    }
    if (!WriteAll(tmp.fd(), content)) {
        return Failed(Step::Write, tmp.path());
    }
    if (::fsync(tmp.fd()) != 0) {
        return Failed(Step::Sync, tmp.path());
    }
    if (!tmp.Close()) {
        return Failed(Step::Close, tmp.path());
    }
    if (::rename(tmp.path().c_str(), target.c_str()) != 0) {
        return Failed(Step::Rename, target);
    }
    tmp.Commit();
    SyncFolder(folder);
    return std::nullopt;
}

}  // namespace obl
