/*
 * Collects a request's settings in _config, then moves them into a shared HttpTransfer that
 * carries the request from there on. A null _transfer means "not sent": setters work only in that
 * state, and the queries answer with neutral values. Once it is set, the queries and Abort()
 * forward to the transfer, which the worker thread may be changing meanwhile.
 */
#include "net/HttpRequest.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "net/HttpClient.h"
#include "net/HttpTransfer.h"

namespace obl {

namespace {

// Lengths must match too. The unsigned char parameters matter: std::tolower is undefined for
// negative values, which plain char can yield for bytes above 127.
bool SameName(const std::string& a, const std::string& b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

const std::string kEmpty;

}  // namespace

HttpRequest::HttpRequest(Method method, std::string url) {
    _config.method = method;
    _config.url = std::move(url);
}

HttpRequest HttpRequest::Get(std::string url) { return HttpRequest(Method::Get, std::move(url)); }

HttpRequest HttpRequest::Post(std::string url, std::string body) {
    HttpRequest request(Method::Post, std::move(url));
    request.SetUploadBody(std::move(body));
    return request;
}

HttpRequest::~HttpRequest() { AbortIfRunning(); }

// Moving empties other's _transfer, so its destructor finds nothing to abort and the request keeps
// running under the new handle.
HttpRequest::HttpRequest(HttpRequest&& other) noexcept
    : _config(std::move(other._config)), _transfer(std::move(other._transfer)) {}

HttpRequest& HttpRequest::operator=(HttpRequest&& other) noexcept {
    // Without this test, self-assignment would abort the handle's own running request.
    if (this != &other) {
        // Dropping the pointer alone would not stop the old request, because the worker holds its
        // own reference.
        AbortIfRunning();
        _config = std::move(other._config);
        _transfer = std::move(other._transfer);
    }
    return *this;
}

HttpRequest& HttpRequest::SetHeader(std::string name, std::string value) {
    if (IsSent()) {
        return *this;
    }
    auto& headers = _config.headers;
    const auto it = std::ranges::find_if(headers, [&](const auto& header) { return SameName(header.first, name); });
    if (it != headers.end()) {
        // Keeps the position and spelling of the first call: setting "Accept" and then "accept"
        // leaves one "Accept" entry with the second value.
        it->second = std::move(value);
    } else {
        headers.emplace_back(std::move(name), std::move(value));
    }
    return *this;
}

HttpRequest& HttpRequest::SetTimeout(std::optional<std::chrono::milliseconds> limit) {
    if (!IsSent()) {
        _config.timeout = limit;
    }
    return *this;
}

HttpRequest& HttpRequest::SetMaxBodyBytes(std::optional<std::uint64_t> limit) {
    if (!IsSent()) {
        _config.maxBodyBytes = limit;
    }
    return *this;
}

HttpRequest& HttpRequest::SetUploadBody(std::string body) {
    if (!IsSent()) {
        _config.uploadBody = std::move(body);
    }
    return *this;
}

HttpRequest& HttpRequest::SetBodyToFile(std::filesystem::path path, FileMode mode,
                                        std::function<void(std::uint64_t stored)> onStored) {
    if (!IsSent()) {
        _config.fileTarget = HttpRequestConfig::FileTarget{std::move(path), mode, std::move(onStored)};
    }
    return *this;
}

HttpRequest& HttpRequest::SetCaFile(std::filesystem::path caFile) {
    if (!IsSent()) {
        _config.caFile = std::move(caFile);
    }
    return *this;
}

void HttpRequest::Send(HttpClient& client) {
    if (IsSent()) {
        return;
    }
    // _config is moved from here on, which is why setters test IsSent() first. _transfer is set
    // before Enqueue(), which can finish the transfer as failed before it returns.
    _transfer = std::make_shared<HttpTransfer>(std::move(_config), client.Worker());
    client.Enqueue(_transfer);
}

void HttpRequest::Send() { Send(HttpClient::Default()); }

bool HttpRequest::IsDone() const { return _transfer && _transfer->IsDone(); }

bool HttpRequest::Succeeded() const { return _transfer && _transfer->Succeeded(); }

std::uint64_t HttpRequest::BytesReceived() const { return _transfer ? _transfer->BytesReceived() : 0; }

std::optional<long> HttpRequest::StatusCode() const { return _transfer ? _transfer->StatusCode() : std::nullopt; }

std::string HttpRequest::Error() const { return _transfer ? _transfer->Error() : std::string(); }

HttpFailure HttpRequest::Failure() const { return _transfer ? _transfer->Failure() : HttpFailure::None; }

const std::string& HttpRequest::Body() const { return _transfer ? _transfer->Body() : kEmpty; }

void HttpRequest::Abort(std::string reason) {
    if (!_transfer) {
        // An unsent request gets a transfer with no worker, just to hold the aborted result.
        // IsSent() is true afterwards, so a later Send() does nothing.
        _transfer = std::make_shared<HttpTransfer>(std::move(_config), std::weak_ptr<HttpWorker>());
    }
    _transfer->Abort(std::move(reason));
}

void HttpRequest::AbortIfRunning() {
    // Unlike Abort(), creates no transfer for an unsent or moved-from handle.
    if (_transfer) {
        _transfer->Abort();
    }
}

}  // namespace obl
