#pragma once
// A real HTTP server on 127.0.0.1 (a free port chosen by the system) for
// tests of anything that talks HTTP. Tests register handlers per method and
// path or use the ready-made file behaviours; every request that arrives is
// recorded for assertions.
//
// Bounded by design: handlers that wait (stall, drip) wake up when released,
// when the server is destroyed, or after a safety limit, so a test can never
// hang on it. The destructor unblocks every handler, stops and joins.
//
// Thread-safety: all members may be called from the test's thread while the
// server's threads run handlers; handlers run on the server's threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>

namespace obl::test {

class TestCertificate;

class TestHttpServer {
public:
    /// One request as received.
    struct Request {
        std::string method;
        /// Decoded path without the query.
        std::string path;
        /// Raw query (as sent, without "?"); empty when there was none.
        std::string query;
        /// Header fields in arrival order, values as HTTP defines them (without
        /// surrounding whitespace).
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;

        /// Value of the first header called `name` (any case); absent when
        /// the request had none.
        std::optional<std::string> Header(std::string_view name) const;
    };

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    /// How file behaviours treat a "Range: bytes=N-" (or "bytes=N-M") header.
    enum class RangeMode {
        /// 206 with "Content-Range" for a satisfiable range; 416 with
        /// "Content-Range: bytes */size" when N >= size.
        Honour,
        /// Always 200 with the whole body, as a server without range support.
        Ignore,
    };

    /// Binds and starts listening (plain HTTP); fails the current test when
    /// it cannot.
    TestHttpServer();
    /// The same over HTTPS with `certificate`, which need only live until the
    /// constructor returns.
    explicit TestHttpServer(const TestCertificate& certificate);
    /// Releases all waiting handlers, stops the server and joins its threads.
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    int Port() const { return _port; }
    /// "http://127.0.0.1:<port>" ("https://…" for a TLS server)
    std::string BaseUrl() const;
    /// BaseUrl() followed by `pathAndQuery` (which starts with "/").
    std::string Url(std::string_view pathAndQuery) const;

    /// Routes `method` ("GET", "POST", … or "*" for any) on exactly `path` to
    /// `handler`, replacing an earlier route. Unrouted requests get 404.
    void On(std::string method, std::string path, Handler handler);

    /// GET `path` serves `bytes`.
    void ServeBytes(std::string path, std::string bytes, RangeMode mode = RangeMode::Honour);
    /// Any method on `path` answers `status` with `body`.
    void ServeStatus(std::string path, int status, std::string body = {});
    /// Any method on `path` redirects to `location` (absolute or relative).
    void ServeRedirect(std::string path, std::string location, int status = 302);
    /// GET `path` announces `bytes` (range applied), sends the first
    /// `sentBeforeStall` bytes, then goes silent until ReleaseStalls(); it
    /// then sends the rest. When the server stops first the connection drops.
    void ServeStall(std::string path, std::string bytes, std::size_t sentBeforeStall,
                    RangeMode mode = RangeMode::Honour);
    /// GET `path` sends `bytes` (range applied) in chunks of `chunkSize`,
    /// pausing `interval` between chunks; stops early when the client leaves.
    void ServeDrip(std::string path, std::string bytes, std::size_t chunkSize, std::chrono::milliseconds interval,
                   RangeMode mode = RangeMode::Honour);

    /// Lets every handler stalled so far continue.
    void ReleaseStalls();
    /// Handlers currently stalled.
    std::size_t StalledCount() const;
    /// Waits (bounded by `limit`) until at least `count` handlers stall.
    bool WaitForStalled(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

    /// Every request received so far, in arrival order.
    std::vector<Request> Requests() const;
    /// The requests to `path`, in arrival order.
    std::vector<Request> RequestsTo(std::string_view path) const;
    /// Waits (bounded by `limit`) until `count` requests to `path` arrived.
    bool WaitForRequests(std::string_view path, std::size_t count,
                         std::chrono::milliseconds limit = std::chrono::seconds(5)) const;

private:
    struct Slice;

    explicit TestHttpServer(std::unique_ptr<httplib::Server> server);

    void Dispatch(const httplib::Request& req, httplib::Response& res);
    void Record(const httplib::Request& req);
    std::optional<Handler> FindRoute(const std::string& method, const std::string& path) const;
    void ServeSliced(std::string path, std::shared_ptr<const std::string> bytes, RangeMode mode,
                     std::function<bool(const std::string&, const Slice&, std::size_t, httplib::DataSink&)> provide);
    /// Waits until released (true) or stopping / safety limit (false).
    bool WaitStalled();
    /// Sleeps `interval` unless the server stops (then false).
    bool Pause(std::chrono::milliseconds interval);

    std::unique_ptr<httplib::Server> _server;
    std::string _scheme;
    int _port = 0;
    std::thread _listener;
    std::atomic<bool> _listenerDone{false};

    mutable std::mutex _mutex;
    // Guarded by _mutex.
    std::map<std::pair<std::string, std::string>, Handler> _routes;
    std::vector<Request> _requests;
    std::uint64_t _releases = 0;
    std::size_t _stalled = 0;
    bool _stopping = false;
    mutable std::condition_variable _changed;
};

}  // namespace obl::test
