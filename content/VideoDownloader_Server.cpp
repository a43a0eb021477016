// VideoDownloader: talking to the content server: credentials, the manifest
// request and transfer reports.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/AsciiCase.h"
#include "content/ReportOutbox.h"
#include "content/VideoDownloader.h"
#include "engine/Engine.h"
#include "engine/Log.h"
#include "net/HttpRequest.h"
#include "net/UrlEscape.h"

namespace obl {

namespace {

constexpr std::chrono::seconds kManifestTimeLimit{30};
constexpr std::chrono::seconds kReportTimeLimit{15};
// Far above any real manifest, far below what would strain the headset's
// memory: a larger body is not read further and counts as unreadable.
constexpr std::uint64_t kManifestMaxBytes = 16U * 1024U * 1024U;

/// Waits until `req` is done or `limit` of real time has passed, and then
/// aborts it. The limit covers the whole request, connecting and the TLS
/// handshake included, and runs on the engine's real time like every other
/// wait of a sync run.
Routine AwaitAtMost(HttpRequest& req, const Time& zeit, std::chrono::seconds limit) {
    const double ende = zeit.realtimeSinceStartup + static_cast<double>(limit.count());
    while (!req.IsDone()) {
        if (zeit.realtimeSinceStartup > ende) {
            req.Abort("timed out after " + std::to_string(limit.count()) + " s");
            co_return;
        }
        co_await NextFrame{};
    }
}

struct CurlUrlFree {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlTextFree {
    void operator()(char* p) const { curl_free(p); }
};
using CurlText = std::unique_ptr<char, CurlTextFree>;

/// Scheme and host of a URL as libcurl itself reads it, so that the decision
/// about the token rests on the very host the request will connect to.
struct UrlAddress {
    std::string scheme;
    std::string host;
};

std::optional<std::string> UrlPart(CURLU* u, CURLUPart part) {
    char* raw = nullptr;
    if (curl_url_get(u, part, &raw, 0) != CURLUE_OK || raw == nullptr) {
        return std::nullopt;
    }
    const CurlText text(raw);
    return std::string(text.get());
}

std::optional<UrlAddress> ParseUrl(std::string_view url) {
    const std::unique_ptr<CURLU, CurlUrlFree> u(curl_url());
    if (!u) {
        return std::nullopt;
    }
    const std::string text(url);
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    auto scheme = UrlPart(u.get(), CURLUPART_SCHEME);
    auto host = UrlPart(u.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) {
        return std::nullopt;
    }
    return UrlAddress{std::move(*scheme), std::move(*host)};
}

/// 127.0.0.0/8, ::1 or the name localhost (which libcurl answers itself,
/// without asking a resolver). An IPv4 address in IPv6 form does not count.
bool IsLoopbackHost(std::string_view host) {
    if (EqualsIgnoringAsciiCase(host, "localhost")) {
        return true;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        const std::string inner(host.substr(1, host.size() - 2));
        in6_addr a6{};
        return inet_pton(AF_INET6, inner.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
    }
    const std::string text(host);
    in_addr a4{};
    if (inet_pton(AF_INET, text.c_str(), &a4) != 1) {
        return false;
    }
    return (ntohl(a4.s_addr) >> 24) == 127;
}

}  // namespace

std::string VideoDownloader::Base() const {
    const auto end = baseUrl.find_last_not_of('/');
    return end == std::string::npos ? std::string() : baseUrl.substr(0, end + 1);
}

bool VideoDownloader::MaySendToken(std::string_view url) {
    const auto adresse = ParseUrl(url);
    if (!adresse) {
        return false;
    }
    if (EqualsIgnoringAsciiCase(adresse->scheme, "https")) {
        return true;
    }
    return EqualsIgnoringAsciiCase(adresse->scheme, "http") && IsLoopbackHost(adresse->host);
}

HttpRequest& VideoDownloader::Authorized(HttpRequest& req, std::string_view url) const {
    if (MaySendToken(url)) {
        req.SetHeader("Authorization", "Bearer " + apiToken);
    } else if (!_tokenWithheldLogged) {
        // Only the host goes into the log: the URL may carry user credentials.
        _tokenWithheldLogged = true;
        const auto adresse = ParseUrl(url);
        Log::Warning("Zugangsschlüssel wird nicht über unverschlüsseltes HTTP gesendet: " +
                         (adresse ? adresse->host : std::string("(unlesbare Adresse)")),
                     this);
    }
    req.SetHeader("X-Device-Id", DeviceId());
    if (!caFile.empty()) {
        req.SetCaFile(caFile);
    }
    return req;
}

void VideoDownloader::LogRefusal(const HttpRequest& req) const {
    const auto status = req.StatusCode();
    if (req.Failure() != HttpFailure::Status || (status != 401 && status != 403)) {
        return;
    }
    // Not the network's fault and no retry mends it: an operator must see
    // that the token is wrong or missing, and a scripted run must be able to.
    Log::Error("Zugangsschlüssel vom Server abgelehnt (HTTP " + std::to_string(*status) + ")", this);
}

Routine VideoDownloader::FetchManifest(std::string erlebnisKennung,
                                       std::function<void(std::optional<VideoManifest>)> onResult) {
    const std::string url = Base() + "/api/manifest?experience=" + UrlEscape::Form(erlebnisKennung);
    // A routine local: stopping the routine destroys it, which aborts the request.
    HttpRequest req = HttpRequest::Get(url);
    Authorized(req, url);
    req.SetMaxBodyBytes(kManifestMaxBytes);
    req.Send();
    co_await AwaitAtMost(req, engine().time(), kManifestTimeLimit);

    std::optional<VideoManifest> manifest;
    _lastFailure = FailureCause::Of(req);
    if (req.Failure() == HttpFailure::BodyLimit) {
        Log::Error("Manifest unlesbar: " + req.Error(), this);
    } else if (!req.Succeeded()) {
        Log::Error("Manifest nicht erreichbar: " + req.Error(), this);
        LogRefusal(req);
    } else if (auto gelesen = VideoManifest::FromJson(req.Body())) {
        manifest = std::move(*gelesen);
    } else {
        Log::Error("Manifest unlesbar: " + gelesen.error(), this);
        _lastFailure = {FailureCause::Kind::Server, "Manifest unlesbar"};
    }
    if (onResult) {
        onResult(std::move(manifest));
    }
}

Routine VideoDownloader::Report(std::string erlebnisKennung, int slot, std::string ereignis, std::int64_t bytes,
                                std::int64_t dauerMs, std::optional<std::string> fehler,
                                std::optional<std::string> ursache) {
    ReportBody body;
    body.deviceId = DeviceId();
    body.experience = std::move(erlebnisKennung);
    body.slot = slot;
    body.event = std::move(ereignis);
    body.bytes = bytes;
    body.durationMs = dauerMs;
    body.error = fehler.value_or(std::string());
    body.cause = ursache.value_or(std::string());

    // A lost report must never hold up the run: one the server did not take
    // waits in the outbox for the next run.
    bool genommen = false;
    co_await PostReport(body, genommen);
    if (!genommen && _outbox != nullptr) {
        _outbox->Keep(std::move(body));
    }
}

Routine VideoDownloader::PostReport(const ReportBody& body, bool& genommen) {
    const std::string url = Base() + "/api/report";
    HttpRequest req = HttpRequest::Post(url, body.ToJson());
    req.SetHeader("Content-Type", "application/json");
    Authorized(req, url);
    req.Send();
    co_await AwaitAtMost(req, engine().time(), kReportTimeLimit);
    const std::optional<long> status = req.Failure() == HttpFailure::Status ? req.StatusCode() : std::nullopt;
    genommen = req.Succeeded() || !ReportOutbox::WorthKeeping(status);
}

Routine VideoDownloader::SendOutbox() {
    // Oldest first, as they happened; once the server does not take one,
    // it is away, and the rest wait with it.
    while (_outbox != nullptr && !_outbox->Empty()) {
        bool genommen = false;
        const ReportBody bericht = _outbox->Oldest();
        co_await PostReport(bericht, genommen);
        if (!genommen) {
            break;
        }
        _outbox->DropOldest();
    }
    if (_outbox != nullptr) {
        _outbox->Save();
    }
}

}  // namespace obl
