/*
 * Flushes one file's data either on the calling thread through Now or on a worker through Start.
 * The worker and the caller share one record, in which the worker leaves its error and then sets
 * the done flag that the caller polls.
 */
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
    auto file = OwnedFd::Open(path, O_RDONLY);
    if (!file) {
        return Unexpected(file.error());
    }
    if (::fdatasync(file->get()) != 0) {
        return Unexpected(std::error_code(errno, std::generic_category()));
    }
    return file->Close();
}

void FileFlush::Announce(const std::string& path) {
    if (const BeforeFlush hook = s_beforeFlush.load(std::memory_order_acquire)) {
        hook(path);
    }
}

Result<std::shared_ptr<const FileFlush>> FileFlush::Start(const std::string& path, const Object* context) {
    auto flush = std::make_shared<FileFlush>();
    // Both captures are copies, because the worker can outlive the caller's string and its share
    // of the record.
    auto work = [path, flush] {
        Announce(path);
        if (auto flushed = Now(path); !flushed) {
            flush->_error = flushed.error();
        }
        // The release store publishes _error to whoever sees Done() true, so it must follow that
        // write and precede the ring.
        flush->_done.store(true, std::memory_order_release);
        FrameAlarm::Ring();
    };
    OBL_TRY(StartDetachedWorker("Sichern", std::move(work), "Sicherungs-Thread nicht benennbar: ", context));
    return std::shared_ptr<const FileFlush>(std::move(flush));
}

}  // namespace obl
