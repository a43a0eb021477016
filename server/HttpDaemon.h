#pragma once
// The HTTP layer of obl-server on libmicrohttpd: a thread per connection
// with a small stack, so an open connection costs a socket, a thread and a
// little memory, bounded by the connection limit. File bodies go out from
// their descriptor (sendfile on plain HTTP). Answers that may wait for the
// disk or the database are made on a fixed set of worker threads while the
// connection's thread waits for them.
//
// Limits a client cannot talk its way around, applied before a request
// reaches a handler: request headers live in a fixed memory area per
// connection (a larger header is refused), the whole request must arrive
// within the request deadline, and a connection idle for the idle timeout is
// closed.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/Result.h"
#include "server/HttpReply.h"
#include "server/HttpRequest.h"
#include "server/ListenAddress.h"
#include "server/TlsIdentity.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace obl::server {

class ConnectionTable;
class ListenSocket;
class RequestDeadline;
class WorkQueue;

class HttpDaemon {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        /// Headers are in, the body is not read yet. A reply refuses the
        /// request; the connection closes after it.
        virtual std::optional<HttpReply> Screen(const HttpRequest& req) = 0;
        /// True when answering may wait on the disk or a database; the answer
        /// is then made on a worker thread.
        virtual bool MayBlock(const HttpRequest& req) const = 0;
        virtual HttpReply Answer(const HttpRequest& req) = 0;
        /// The answer went out (`bytes` of body) or the connection broke
        /// before (`bytes` 0).
        virtual void Finished(const HttpRequest& req, int status, std::uint64_t bytes,
                              std::chrono::microseconds elapsed) = 0;
        /// A message of the HTTP layer for the operator's log.
        virtual void Problem(std::string_view text) = 0;
    };

    struct Settings {
        ListenAddress listen;
        std::optional<TlsIdentity> tls;
        int workerThreads = 8;
        std::size_t maxBodyBytes = 16 * 1024;
        /// Memory for one connection's request headers and send buffer.
        std::size_t connectionMemoryBytes = 64 * 1024;
        std::chrono::milliseconds requestDeadline{std::chrono::seconds(10)};
        std::chrono::seconds idleTimeout{60};
        /// Open connections at most (also held below the open-file limit);
        /// when full, the idlest connection of the address holding the most gives way.
        unsigned maxConnections = 1000;
        /// Open connections of one client address at most; a school's NAT
        /// of 64 headsets, each with a download and a report open, passes.
        unsigned maxConnectionsPerAddress = 256;
    };

    /// `handler` must outlive the daemon.
    HttpDaemon(Settings settings, Handler& handler);
    ~HttpDaemon();
    HttpDaemon(const HttpDaemon&) = delete;
    HttpDaemon& operator=(const HttpDaemon&) = delete;

    /// Binds, listens and starts answering; returns the port, or why not
    /// ("cannot listen on …: address in use", …).
    Result<int> Start();

    /// Refuses new connections; requests that have begun go on, and new
    /// requests on open connections are answered 503 with a close.
    void StopAccepting();

    /// Waits until no request is running or `limit` has passed; true when idle.
    bool WaitUntilIdle(std::chrono::milliseconds limit);

    /// Closes every connection and stops the threads. Idempotent.
    void Close();

    /// The port listened on, valid once Start has bound it (also to the
    /// threads serving requests, which start after it is set).
    int Port() const { return _port; }

    /// Connections cut for not sending their request in time.
    std::uint64_t SlowClientsCut() const;

private:
    struct RequestState;
    friend struct HttpDaemonCallbacks;

    bool Begin(MHD_Connection* connection, const char* url, const char* method, void** requestContext);
    bool Continue(MHD_Connection* connection, RequestState& state, const char* data, std::size_t* size);
    /// The answer made on a worker, or nothing once the workers are finishing.
    std::optional<HttpReply> AnswerOnWorker(RequestState& state);
    bool Queue(MHD_Connection* connection, RequestState& state, HttpReply reply, bool close);
    void Finish(RequestState& state, bool completed);

    Settings _settings;
    Handler& _handler;
    std::unique_ptr<ListenSocket> _listen;
    std::unique_ptr<RequestDeadline> _deadline;
    std::unique_ptr<ConnectionTable> _connections;
    std::unique_ptr<WorkQueue> _work;
    MHD_Daemon* _daemon = nullptr;
    int _port = 0;
    int _quiescedFd = -1;
    std::atomic<bool> _draining{false};
    std::mutex _mutex;
    std::condition_variable _idle;
    int _running = 0;
};

}  // namespace obl::server
