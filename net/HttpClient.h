#pragma once
// HTTP client over libcurl's multi interface: every transfer of a client runs
// on its one worker thread, so the main thread only hands requests over and
// polls them once per frame (see HttpRequest). TLS peer and host verification
// are always on; only http and https are spoken, for requests and redirects.
//
// Ownership: the caller owns a client it constructs; HttpClient::Default()
// owns the process-wide one. Requests may outlive their client: destroying a
// client finishes its unfinished requests as failed ("HTTP client shut down")
// and joins the worker thread.
//
// Time: a request has no limit of its own, not even for connecting, unless it
// is given one (SetTimeout). Callers that watch their requests on their own
// clock (the engine's real time) abort them when that clock says so.

#include <filesystem>
#include <memory>
#include <optional>
#include <thread>

namespace obl {

class HttpTransfer;
class HttpWorker;

class HttpClient {
public:
    struct Settings {
        /// Trust anchors for every request of this client that does not name
        /// its own (self-signed deployments); absent: the system's store.
        std::optional<std::filesystem::path> caFile;
        /// Redirects followed before a request fails.
        long maxRedirects = 10;
    };

    /// Starts the worker thread. Construct and destroy on the main thread.
    HttpClient();
    explicit HttpClient(Settings settings);
    /// Fails unfinished requests and joins the worker; blocks only for the
    /// worker to leave its current callback.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    /// The process-wide client with default settings, created on first use
    /// and shut down at exit. Call from the main thread.
    static HttpClient& Default();

    const Settings& GetSettings() const { return _settings; }

    /// Called, on whichever thread finishes it, each time a request of any
    /// client becomes done (after IsDone() turns true), for a host whose frame
    /// loop should look at once. Null (the default) for none. Must not block.
    static void SetDoneListener(void (*listener)());
    /// Calls the listener, if one is set.
    static void NotifyDone();

private:
    friend class HttpRequest;
    /// Hands a transfer to the worker; never blocks.
    void Enqueue(std::shared_ptr<HttpTransfer> transfer);
    std::weak_ptr<HttpWorker> Worker() const { return _worker; }

    const Settings _settings;
    std::shared_ptr<HttpWorker> _worker;
    std::thread _thread;
};

}  // namespace obl
