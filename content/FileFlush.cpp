#include "content/FileFlush.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "base/OwnedFd.h"
#include "content/DetachedWorker.h"
#include "engine/FrameAlarm.h"

namespace obl {

Result<void, std::error_code> FileFlush::Now(const std::string& path) {
    // A descriptor opened for reading flushes the data every writer left.
    auto datei = OwnedFd::Open(path, O_RDONLY);
    if (!datei) {
        return Unexpected(datei.error());
    }
    if (::fdatasync(datei->get()) != 0) {
        return Unexpected(std::error_code(errno, std::generic_category()));
    }
    return datei->Close();
}

void FileFlush::Announce(const std::string& path) {
    if (const BeforeFlush hook = s_beforeFlush.load(std::memory_order_acquire)) {
        hook(path);
    }
}

Result<std::shared_ptr<const FileFlush>> FileFlush::Start(const std::string& path, const Object* context) {
    auto flush = std::make_shared<FileFlush>();
    auto arbeit = [path, flush] {
        Announce(path);
        if (auto gesichert = Now(path); !gesichert) {
            flush->_error = gesichert.error();
        }
        flush->_done.store(true, std::memory_order_release);
        FrameAlarm::Ring();
    };
    OBL_TRY(StartDetachedWorker("Sichern", std::move(arbeit), "Sicherungs-Thread nicht benennbar: ", context));
    return std::shared_ptr<const FileFlush>(std::move(flush));
}

}  // namespace obl
