/*
 * Runs an httplib server on a loopback port in its own thread, records what clients ask and
 * answers from a table of routes that tests fill in. A request passes through Dispatch, which logs
 * it, looks up a handler by method and path and runs it outside the lock. Handlers for byte
 * content first plan which slice to send, then write it at once, in timed chunks, or with a halt
 * in the middle. One mutex guards routes, log, stall counters and the stopping flag, and one
 * condition variable wakes both waiting tests and waiting handlers.
 */
#include "tests/support/TestHttpServer.h"

#include "tests/support/TestCertificate.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace obl::test {

namespace {

// A handler never waits longer than this, whatever the test forgets.
constexpr auto kSafetyLimit = std::chrono::seconds(30);

// httplib puts the peer's and its own address among the headers.
bool IsPseudoHeader(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

// Header names compare without regard to case. The lambda takes unsigned char because tolower is
// undefined for negative values.
bool SameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits that fit 64 bits: "12" gives 12, while "", "1,4" and an
    // overflowing number give nothing.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// A client that closed its connection must not kill the test process when
// the server writes to it.
void IgnoreSigpipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    if (sigemptyset(&action.sa_mask) != 0 || sigaction(SIGPIPE, &action, nullptr) != 0) {
        ADD_FAILURE() << "cannot ignore SIGPIPE";
    }
}

}  // namespace

// The part of a body that one response carries, with the status and Content-Range that belong to
// it.
struct TestHttpServer::Slice {
    int status = 200;
    std::size_t offset = 0;
    std::size_t length = 0;
    std::optional<std::string> contentRange;

    // Turns the Range header into a slice of `size` bytes. For size 10, "bytes=2-5" gives status
    // 206, offset 2, length 4 and "bytes 2-5/10". The suffix form "bytes=-5" has no first number,
    // so it gets the whole body with 200.
    static Slice Plan(const httplib::Request& req, std::size_t size, RangeMode mode) {
        Slice whole{200, 0, size, std::nullopt};
        if (mode == RangeMode::Ignore || !req.has_header("Range")) {
            return whole;
        }
        const std::string header = req.get_header_value("Range");
        std::string_view range = header;
        if (!range.starts_with("bytes=")) {
            return whole;
        }
        range.remove_prefix(6);
        const auto dash = range.find('-');
        if (dash == std::string_view::npos) {
            return whole;
        }
        const auto first = ParseNumber(range.substr(0, dash));
        const auto lastText = range.substr(dash + 1);
        // An open end as in "bytes=5-" means up to the last byte. The check for size 0 keeps size
        // - 1 from wrapping around.
        const auto last =
            lastText.empty() ? std::optional<std::uint64_t>(size == 0 ? 0 : size - 1) : ParseNumber(lastText);
        // Anything but one plain range is ignored, as HTTP allows.
        if (!first || !last) {
            return whole;
        }
        // A start at or past the end cannot be satisfied; an empty body therefore answers 416 to
        // "bytes=0-" too.
        if (*first >= size) {
            return Slice{416, 0, 0, "bytes */" + std::to_string(size)};
        }
        if (*last < *first) {
            return whole;
        }
        // An end beyond the body is cut back: "bytes=4-99" of 10 bytes ends at 9 and has length 6.
        // The + 1 is there because both ends are inclusive.
        const std::size_t end = std::min<std::uint64_t>(*last, size - 1);
        const std::size_t length = end - *first + 1;
        return Slice{206, static_cast<std::size_t>(*first), length,
                     "bytes " + std::to_string(*first) + "-" + std::to_string(end) + "/" + std::to_string(size)};
    }

    void ApplyHeaders(httplib::Response& res, RangeMode mode) const {
        res.status = status;
        if (contentRange) {
            res.set_header("Content-Range", *contentRange);
        }
        if (mode == RangeMode::Honour) {
            res.set_header("Accept-Ranges", "bytes");
        }
    }
};

// Returns the first match when a header was sent more than once.
std::optional<std::string> TestHttpServer::Request::Header(std::string_view name) const {
    const auto it = std::ranges::find_if(headers, [&](const auto& header) { return SameName(header.first, name); });
    if (it == headers.end()) {
        return std::nullopt;
    }
    return it->second;
}

TestHttpServer::TestHttpServer() : TestHttpServer(std::make_unique<httplib::Server>()) {}

TestHttpServer::TestHttpServer(const TestCertificate& certificate)
    : TestHttpServer(std::make_unique<httplib::SSLServer>(certificate.Certificate(), certificate.Key())) {}

// Both public constructors end here. The scheme is read from the server's actual type, which needs
// _server to be initialised before _scheme.
TestHttpServer::TestHttpServer(std::unique_ptr<httplib::Server> server)
    : _server(std::move(server)), _scheme(dynamic_cast<httplib::SSLServer*>(_server.get()) ? "https" : "http") {
    IgnoreSigpipe();
    if (!_server->is_valid()) {
        ADD_FAILURE() << "test HTTP server cannot be set up";
        return;
    }
    // One request per connection and short idle waits: stopping never waits
    // for a kept-alive connection of a client that lives on.
    _server->set_keep_alive_max_count(1);
    _server->set_keep_alive_timeout(1);
    const auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { Dispatch(req, res); };
    _server->Get(".*", dispatch);
    _server->Post(".*", dispatch);
    _server->Put(".*", dispatch);
    _server->Patch(".*", dispatch);
    _server->Delete(".*", dispatch);
    _server->Options(".*", dispatch);

    // Binding happens before the thread starts, so the port is already known when the constructor
    // returns.
    _port = _server->bind_to_any_port("127.0.0.1");
    if (_port <= 0) {
        ADD_FAILURE() << "test HTTP server cannot bind to 127.0.0.1";
        return;
    }
    _listener = std::thread([this] {
        _server->listen_after_bind();
        // Tells the destructor that listening has ended, for whatever reason, and that it can stop
        // calling stop().
        _listenerDone.store(true);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Waits for the accept loop, so that a test can connect as soon as it holds the object; after
    // five seconds the test is marked as failed.
    while (!_server->is_running() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!_server->is_running()) {
        ADD_FAILURE() << "test HTTP server did not start";
    }
}

TestHttpServer::~TestHttpServer() {
    {
        // The flag is set before stop() so that handlers in a stall or a pause wake up and give
        // up; otherwise the join below would wait for them.
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _changed.notify_all();
    // No thread exists when the constructor returned early.
    if (!_listener.joinable()) {
        return;
    }
    // stop() does nothing until listening has begun; repeat it until the
    // listener has really returned.
    while (!_listenerDone.load()) {
        _server->stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The handlers use this object's mutex and routes, so the thread must be gone before the
    // members are destroyed.
    _listener.join();
}

std::string TestHttpServer::BaseUrl() const { return _scheme + "://127.0.0.1:" + std::to_string(_port); }

std::string TestHttpServer::Url(std::string_view pathAndQuery) const { return BaseUrl() + std::string(pathAndQuery); }

// Registering the same method and path again replaces the earlier handler. The method "*" is the
// fallback that FindRoute tries second.
void TestHttpServer::On(std::string method, std::string path, Handler handler) {
    std::lock_guard lock(_mutex);
    _routes[{std::move(method), std::move(path)}] = std::move(handler);
}

void TestHttpServer::ServeBytes(std::string path, std::string bytes, RangeMode mode) {
    // The bytes are shared because FindRoute copies the handler for each request; only the pointer
    // is copied then.
    auto shared = std::make_shared<const std::string>(std::move(bytes));
    On("GET", std::move(path), [shared, mode](const httplib::Request& req, httplib::Response& res) {
        const Slice slice = Slice::Plan(req, shared->size(), mode);
        slice.ApplyHeaders(res, mode);
        res.set_content(shared->substr(slice.offset, slice.length), "application/octet-stream");
    });
}

void TestHttpServer::ServeStatus(std::string path, int status, std::string body) {
    On("*", std::move(path), [status, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_content(body, "text/plain");
    });
}

void TestHttpServer::ServeRedirect(std::string path, std::string location, int status) {
    On("*", std::move(path), [status, location = std::move(location)](const httplib::Request&, httplib::Response& res) {
        res.status = status;
        res.set_header("Location", location);
        res.set_content("moved", "text/plain");
    });
}

// Sends the first `sentBeforeStall` bytes of the slice, then halts until ReleaseStalls. With 10
// bytes and a limit of 4, the first call writes 4, the next one waits and then writes the other 6.
// A limit of 0 halts before any body byte; one that reaches the slice's length never halts.
void TestHttpServer::ServeStall(std::string path, std::string bytes, std::size_t sentBeforeStall, RangeMode mode) {
    ServeSliced(std::move(path), std::make_shared<const std::string>(std::move(bytes)), mode,
                [this, sentBeforeStall](const std::string& data, const Slice& slice, std::size_t offset,
                                        httplib::DataSink& sink) {
                    const std::size_t head = std::min(sentBeforeStall, slice.length);
                    if (offset < head) {
                        // `offset` counts from the start of the slice, so the slice's own offset
                        // is added to find the byte in the full data.
                        return sink.write(data.data() + slice.offset + offset, head - offset);
                    }
                    if (!WaitStalled()) {
                        // Returning false makes httplib abandon the response, so the client sees a
                        // body shorter than announced.
                        return false;
                    }
                    return sink.write(data.data() + slice.offset + offset, slice.length - offset);
                });
}

void TestHttpServer::ServeDrip(std::string path, std::string bytes, std::size_t chunkSize,
                               std::chrono::milliseconds interval, RangeMode mode) {
    // A chunk of 0 bytes would never move the offset forward.
    chunkSize = std::max<std::size_t>(chunkSize, 1);
    ServeSliced(std::move(path), std::make_shared<const std::string>(std::move(bytes)), mode,
                [this, chunkSize, interval](const std::string& data, const Slice& slice, std::size_t offset,
                                            httplib::DataSink& sink) {
                    // The first chunk leaves at once and the pause precedes each later one: 10
                    // bytes in chunks of 4 go out as 4, 4 and 2 with two pauses.
                    if (offset > 0 && !Pause(interval)) {
                        return false;
                    }
                    const std::size_t count = std::min(chunkSize, slice.length - offset);
                    return sink.write(data.data() + slice.offset + offset, count);
                });
}

// Common frame of the stalling and dripping routes: it plans the slice and sets the headers, while
// `provide` decides how much to write at each offset and when.
void TestHttpServer::ServeSliced(
    std::string path, std::shared_ptr<const std::string> bytes, RangeMode mode,
    std::function<bool(const std::string&, const Slice&, std::size_t, httplib::DataSink&)> provide) {
    On("GET", std::move(path),
       [bytes = std::move(bytes), mode, provide = std::move(provide)](const httplib::Request& req,
                                                                      httplib::Response& res) {
           const Slice slice = Slice::Plan(req, bytes->size(), mode);
           slice.ApplyHeaders(res, mode);
           // A 416 or an empty body has nothing to provide; status and headers are already set.
           if (slice.length == 0) {
               return;
           }
           // httplib calls the provider after this handler has returned, so it captures its own
           // copies; the shared pointer keeps the bytes alive even if the route is replaced
           // meanwhile.
           res.set_content_provider(slice.length, "application/octet-stream",
                                    [bytes, slice, provide](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                        return provide(*bytes, slice, offset, sink);
                                    });
       });
}

// Frees the handlers stalled at this moment. A stall that begins later waits for the next call,
// because it compares against the count it found on entry.
void TestHttpServer::ReleaseStalls() {
    {
        std::lock_guard lock(_mutex);
        ++_releases;
    }
    _changed.notify_all();
}

std::size_t TestHttpServer::StalledCount() const {
    std::lock_guard lock(_mutex);
    return _stalled;
}

// True as soon as at least `count` handlers are stalled at the same time, false when `limit` runs
// out first.
bool TestHttpServer::WaitForStalled(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, limit, [&] { return _stalled >= count; });
}

std::vector<TestHttpServer::Request> TestHttpServer::Requests() const {
    std::lock_guard lock(_mutex);
    return _requests;
}

std::vector<TestHttpServer::Request> TestHttpServer::RequestsTo(std::string_view path) const {
    std::lock_guard lock(_mutex);
    std::vector<Request> matching;
    std::ranges::copy_if(_requests, std::back_inserter(matching), [&](const Request& r) { return r.path == path; });
    return matching;
}

// Counts requests since the server started, so ones that came before the call count too. They are
// logged before they are answered, so a request can be seen here while its response is still
// stalled.
bool TestHttpServer::WaitForRequests(std::string_view path, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(_mutex);
    return _changed.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(
                   std::ranges::count_if(_requests, [&](const Request& r) { return r.path == path; })) >= count;
    });
}

void TestHttpServer::Dispatch(const httplib::Request& req, httplib::Response& res) {
    Record(req);
    // httplib would cut the body to any requested range on its own, also for
    // a server that is meant to ignore ranges; the behaviours here decide.
    // The request object itself is not const, only the handler's view of it.
    const_cast<httplib::Request&>(req).ranges.clear();
    // The handler is a copy and runs without the lock. It has to: WaitStalled and Pause take the
    // same mutex, and a test may change routes meanwhile.
    const auto handler = FindRoute(req.method, req.path);
    if (!handler) {
        res.status = 404;
        res.set_content("no route", "text/plain");
        return;
    }
    (*handler)(req, res);
}

void TestHttpServer::Record(const httplib::Request& req) {
    Request recorded;
    recorded.method = req.method;
    recorded.path = req.path;
    // The query is kept as it was sent: "/a?x=1" records "x=1", and a target without "?" leaves it
    // empty.
    if (const auto mark = req.target.find('?'); mark != std::string::npos) {
        recorded.query = req.target.substr(mark + 1);
    }
    for (const auto& [name, value] : req.headers) {
        if (!IsPseudoHeader(name)) {
            recorded.headers.emplace_back(name, value);
        }
    }
    recorded.body = req.body;
    {
        // Only the append needs the lock; the copying above works on local data.
        std::lock_guard lock(_mutex);
        _requests.push_back(std::move(recorded));
    }
    _changed.notify_all();
}

std::optional<TestHttpServer::Handler> TestHttpServer::FindRoute(const std::string& method,
                                                                 const std::string& path) const {
    std::lock_guard lock(_mutex);
    // An exact method wins over "*", so a test can answer GET in one way and the other methods in
    // another.
    if (const auto it = _routes.find({method, path}); it != _routes.end()) {
        return it->second;
    }
    if (const auto it = _routes.find({"*", path}); it != _routes.end()) {
        return it->second;
    }
    return std::nullopt;
}

// Blocks a handler until a release, shutdown or the safety limit. Only a release returns true; the
// other two make the caller break off its response.
bool TestHttpServer::WaitStalled() {
    std::unique_lock lock(_mutex);
    // Read under the same lock that ReleaseStalls takes, so no release can slip in between this
    // line and the wait.
    const std::uint64_t generation = _releases;
    ++_stalled;
    // Wakes WaitForStalled, which can look at the new count once the wait below gives up the
    // mutex.
    _changed.notify_all();
    _changed.wait_for(lock, kSafetyLimit, [&] { return _stopping || _releases != generation; });
    --_stalled;
    return !_stopping && _releases != generation;
}

// A sleep that shutdown can cut short. Other notifications wake it too, but the predicate sends it
// back to wait out the rest of the interval.
bool TestHttpServer::Pause(std::chrono::milliseconds interval) {
    std::unique_lock lock(_mutex);
    _changed.wait_for(lock, interval, [&] { return _stopping; });
    return !_stopping;
}

}  // namespace obl::test
