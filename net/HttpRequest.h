#pragma once
// One HTTP request as the main thread sees it: configured, sent once, then
// polled every frame until IsDone(). Polling never blocks (atomics, or a lock
// that the worker holds only for one body chunk).
//
// Success means the response arrived completely with a final status below 400,
// after following redirects. A failed request's Error() holds the status line
// of an HTTP error ("HTTP/1.1 404 Not Found") or the connection failure's text.
// Header values are never logged or put into an error text (they carry the
// bearer token).
//
// The handle owns the request: destroying or overwriting it aborts a request
// that is still running; that is safe at any moment, including mid-transfer.
// Use a handle from the main thread only.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "net/HttpFailure.h"
#include "net/HttpRequestConfig.h"

namespace obl {

class HttpClient;
class HttpTransfer;

class HttpRequest {
public:
    using Method = HttpRequestConfig::Method;
    using FileMode = HttpRequestConfig::FileMode;

    /// A request whose response body goes to memory until told otherwise.
    HttpRequest(Method method, std::string url);
    static HttpRequest Get(std::string url);
    /// A POST that uploads `body` as it is.
    static HttpRequest Post(std::string url, std::string body);

    ~HttpRequest();
    HttpRequest(HttpRequest&& other) noexcept;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    // --- configuration: valid before Send(), ignored afterwards -------------
    /// Sets a request header, replacing one of the same name (any case). A
    /// name that is not an HTTP token or a value with a line break makes the
    /// request fail when sent.
    HttpRequest& SetHeader(std::string name, std::string value);
    /// Total time limit on the wall clock, connecting included; std::nullopt
    /// (the default) means none at all.
    HttpRequest& SetTimeout(std::optional<std::chrono::milliseconds> limit);
    /// Most body bytes the request stores; a longer body ends it as failed
    /// (HttpFailure::BodyLimit) before more than `limit` bytes are kept.
    HttpRequest& SetMaxBodyBytes(std::optional<std::uint64_t> limit);
    HttpRequest& SetUploadBody(std::string body);
    /// Streams the response body into `path` instead of memory. The file is
    /// opened when the transfer starts and is never removed by the client,
    /// whether the request succeeds, fails or is aborted.
    /// `onStored` (may be empty) is called on the client's worker thread after
    /// each piece of the body has reached the file, with the body bytes
    /// written so far (as BytesReceived()); it must return at once.
    HttpRequest& SetBodyToFile(std::filesystem::path path, FileMode mode,
                               std::function<void(std::uint64_t stored)> onStored = {});
    /// Trust anchors for this request's TLS peer verification.
    HttpRequest& SetCaFile(std::filesystem::path caFile);

    /// Hands the request to `client`'s worker; returns at once. A second call
    /// does nothing. The client need not outlive the request.
    void Send(HttpClient& client);
    /// Sends on HttpClient::Default().
    void Send();

    // --- state: valid at any time, meaningful once sent ---------------------
    bool IsSent() const { return _transfer != nullptr; }
    /// True once the request has succeeded, failed or been aborted; all other
    /// results are final from then on.
    bool IsDone() const;
    bool Succeeded() const;
    /// Body bytes stored in the target so far (memory or file) by this
    /// request, not counting what a file held before.
    std::uint64_t BytesReceived() const;
    /// Final HTTP status; absent while running or when no response arrived.
    std::optional<long> StatusCode() const;
    /// Why the request failed; empty on success and while running.
    std::string Error() const;
    /// The kind of failure; None on success and while running.
    HttpFailure Failure() const;
    /// The response body of a memory target, valid while this handle lives;
    /// empty until IsDone() and for file targets.
    const std::string& Body() const;

    /// Ends the request now as failed (Error() = `reason`) unless it is done
    /// already. When it returns, no further byte is written to the target and
    /// the target file is closed, so the next attempt may reopen it. Aborting
    /// an unsent request makes it done without ever sending it.
    void Abort(std::string reason = "request aborted");

private:
    void AbortIfRunning();

    HttpRequestConfig _config;
    // Created by Send() or Abort(); shared with the worker thread.
    std::shared_ptr<HttpTransfer> _transfer;
};

}  // namespace obl
