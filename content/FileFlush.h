#pragma once
// Flushing one file's data to the storage on a detached "Sichern" worker, so
// that the main thread only polls: a video is on the storage before it is
// put in place under its name, and an fdatasync of a large file may take
// seconds. The worker owns its share of the record and nothing else; a
// run that ends meanwhile gives it up and the flush runs to its end.

#include <atomic>
#include <memory>
#include <string>
#include <system_error>

#include "base/Result.h"
#include "engine/TestSeam.h"

namespace obl {

class Object;

class FileFlush {
public:
    /// Starts flushing the data of the file at `path`; the reason when no
    /// worker can be started. `context` names the run in the log. Main
    /// thread.
    [[nodiscard]] static Result<std::shared_ptr<const FileFlush>> Start(const std::string& path, const Object* context);
    /// The flush on the calling thread, for when no worker can be started.
    [[nodiscard]] static Result<void, std::error_code> Now(const std::string& path);
    /// Called by any worker just before it flushes a video at `path` (a test
    /// holds the flush there).
    static void Announce(const std::string& path);

    /// True once the worker has finished; its error is readable from then on.
    bool Done() const { return _done.load(std::memory_order_acquire); }
    /// After Done(): the system's error, or none when the data is on disk.
    const std::error_code& Error() const { return _error; }

private:
    template <class>
    friend struct TestSeam;
    /// Tests hold a flush here to see what the run does meanwhile; called by
    /// the worker before each flush, with the path.
    using BeforeFlush = void (*)(const std::string& path);
    static inline std::atomic<BeforeFlush> s_beforeFlush{nullptr};

    std::atomic<bool> _done{false};
    std::error_code _error;  // written before _done; read only after it
};

}  // namespace obl
