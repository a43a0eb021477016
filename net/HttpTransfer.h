#pragma once
// The state of one sent request, shared between the HttpRequest handle on the
// main thread and the client's worker thread. Either side may drop its
// reference first; the state lives until both have.
//
// Threads: the worker calls the "worker side" functions, the main thread the
// "caller side" ones. The target (file or memory), the result and the abort
// decision are guarded by one small mutex, so once Abort() has returned not a
// single further byte reaches the target. Done flag and byte count are atomics
// that the main thread polls every frame without taking the lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "net/BodyFile.h"
#include "net/HttpFailure.h"
#include "net/HttpRequestConfig.h"

namespace obl {

class HttpWorker;

class HttpTransfer {
public:
    /// `worker` is woken by Abort() so that it drops the connection promptly;
    /// empty for a request that never reaches a worker.
    HttpTransfer(HttpRequestConfig config, std::weak_ptr<HttpWorker> worker);
    HttpTransfer(const HttpTransfer&) = delete;
    HttpTransfer& operator=(const HttpTransfer&) = delete;

    /// Immutable for the transfer's whole life.
    const HttpRequestConfig& Config() const { return _config; }

    // --- worker side -------------------------------------------------------
    /// Opens the file target. Returns false when the transfer must not start:
    /// it was aborted already or the file cannot be opened (then it is done
    /// and failed with that reason).
    bool Begin();
    /// Takes body bytes of the final response. Returns false when they were
    /// not stored (aborted, the write failed, or they would pass the body
    /// limit); the transfer must then stop.
    bool AcceptBody(const char* data, std::size_t size);
    /// Remembers the latest status line ("HTTP/1.1 404 Not Found").
    void AcceptStatusLine(std::string line);
    /// Ends the transfer. `status` is the final HTTP status when a response
    /// arrived; `transportError` the transport's failure text, absent when
    /// the transfer itself completed. Does nothing once done.
    void Complete(std::optional<long> status, std::optional<std::string> transportError);
    /// Ends the transfer as failed (HttpFailure::Transport) with `error`.
    /// Does nothing once done.
    void Fail(std::string error);
    /// Lock-free check for the worker's loop.
    bool AbortRequested() const { return _abortRequested.load(std::memory_order_acquire); }

    // --- caller side -------------------------------------------------------
    /// Ends the transfer as failed with `reason` unless it is done already,
    /// closes the file and wakes the worker. Never blocks longer than one body
    /// chunk's write.
    void Abort(std::string reason = "request aborted");
    bool IsDone() const { return _done.load(std::memory_order_acquire); }
    bool Succeeded() const;
    std::uint64_t BytesReceived() const { return _bytesReceived.load(std::memory_order_relaxed); }
    std::optional<long> StatusCode() const;
    std::string Error() const;
    HttpFailure Failure() const;
    /// The body of a memory target; empty until done.
    const std::string& Body() const;

private:
    /// AcceptBody's part under the lock.
    bool StoreBody(const char* data, std::size_t size);
    void FinishLocked(HttpFailure failure, std::optional<long> status, std::string error);

    const HttpRequestConfig _config;
    const std::weak_ptr<HttpWorker> _worker;

    std::atomic<bool> _done{false};
    std::atomic<bool> _abortRequested{false};
    std::atomic<std::uint64_t> _bytesReceived{0};

    mutable std::mutex _mutex;
    // Guarded by _mutex until _done; read-only afterwards.
    BodyFile _file;
    std::string _body;
    HttpFailure _failure = HttpFailure::None;
    bool _succeeded = false;
    std::optional<long> _status;
    std::string _error;

    // Worker only: why the body stopped being stored, reported by Complete().
    std::string _statusLine;
    HttpFailure _bodyFailure = HttpFailure::None;
    std::string _bodyError;
};

}  // namespace obl
