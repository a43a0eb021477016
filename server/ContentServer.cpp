#include "server/ContentServer.h"

#include "protocol/SafeName.h"
#include "protocol/TransferReport.h"
#include "server/AccessLog.h"
#include "server/FileResponder.h"
#include "server/FileUrl.h"
#include "server/HttpText.h"
#include "server/RequestMeter.h"
#include "server/TimeText.h"

#include <httplib.h>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace obl::server {

namespace {

constexpr std::size_t DiscardLimitBytes = std::size_t{1} << 20;

std::unique_ptr<httplib::Server> MakeHttp(const ContentServer::Settings& settings) {
    if (!settings.tlsCert) {
        return std::make_unique<httplib::Server>();
    }
    auto https = std::make_unique<httplib::SSLServer>(settings.tlsCert->c_str(), settings.tlsKey->c_str());
    if (!https->is_valid()) {
        throw std::runtime_error("cannot load TLS certificate " + settings.tlsCert->string() + " or key " +
                                 settings.tlsKey->string());
    }
    return https;
}

void Answer(httplib::Response& res, int status, const std::string& reason) {
    res.status = status;
    res.set_content(reason + "\n", "text/plain; charset=utf-8");
}

// A Host header only ever becomes part of a URL we hand back when it looks
// like a host name or address with an optional port.
bool IsPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) {
        return false;
    }
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

ContentServer::ContentServer(Settings settings, Database& db, AccessLog& log)
    : _settings(std::move(settings))
    , _log(log)
    , _catalog(_settings.root, log)
    , _digests(db, log)
    , _manifests(_digests)
    , _reports(db, true)
    , _http(MakeHttp(_settings)) {
    const int threads = _settings.threads;
    // The library owns and deletes the queue it gets from this factory.
    _http->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<std::size_t>(threads)); };
    _http->set_payload_max_length(TransferReport::MaxBodyBytes);
    // Devices on a weak network may stall for a while; the device's own idle
    // watch decides when a transfer is dead, not ours.
    _http->set_write_timeout(60);
    AddRoutes();
}

ContentServer::~ContentServer() { Stop(); }

void ContentServer::AddRoutes() {
    _http->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        RequestMeter::Start();
        // The library would apply Range to every answer on its own (error
        // texts included) and knows no 416 with "bytes */size"; the file
        // responder reads the header itself. The request object is the
        // library's mutable per-request value, handed to us as const.
        const_cast<httplib::Request&>(req).ranges.clear();
        return Authorize(req, res) ? httplib::Server::HandlerResponse::Unhandled
                                   : httplib::Server::HandlerResponse::Handled;
    });
    _http->Get("/api/manifest",
               [this](const httplib::Request& req, httplib::Response& res) { HandleManifest(req, res); });
    _http->Get("/files/([^/]+)/([^/]+)",
               [this](const httplib::Request& req, httplib::Response& res) { HandleFile(req, res); });
    _http->Post("/api/report", [this](const httplib::Request& req, httplib::Response& res,
                                      const httplib::ContentReader& reader) { HandleReport(req, res, reader); });
    _http->set_exception_handler([this](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            _log.Warning(std::string("request failed: ") + e.what());
        } catch (...) {
            _log.Warning("request failed");
        }
        Answer(res, 500, "internal error");
    });
    _http->set_logger([this](const httplib::Request& req, const httplib::Response& res) { LogRequest(req, res); });
}

bool ContentServer::Authorize(const httplib::Request& req, httplib::Response& res) const {
    if (_settings.token.Allows(HttpText::Header(req, "Authorization"))) {
        return true;
    }
    res.set_header("WWW-Authenticate", "Bearer realm=\"obl\"");
    // A refused upload is not read; the connection cannot carry another request.
    res.set_header("Connection", "close");
    Answer(res, 401, "missing or wrong bearer token");
    return false;
}

void ContentServer::HandleManifest(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("experience")) {
        return Answer(res, 400, "missing experience");
    }
    const std::string experience = req.get_param_value("experience");
    if (!SafeName::IstSichererDateiname(experience)) {
        return Answer(res, 400, "invalid experience id");
    }
    const auto listing = _catalog.Slots(experience);
    if (listing.status == ContentCatalog::Status::UnknownExperience) {
        return Answer(res, 404, "unknown experience");
    }
    if (listing.status == ContentCatalog::Status::Broken) {
        _log.Warning(listing.error);
        return Answer(res, 500, "experience listing is broken, see server log");
    }
    const auto filesBase = FilesBaseUrl(req);
    if (!filesBase) {
        return Answer(res, 400, "missing or invalid Host header");
    }
    res.set_header("Cache-Control", "no-store");
    res.set_content(_manifests.Build(experience, listing.slots, *filesBase), "application/json");
}

void ContentServer::HandleFile(const httplib::Request& req, httplib::Response& res) {
    // The library has already percent-decoded the path; the names are looked
    // up in the catalog as they are, never joined to a path.
    const auto entry = _catalog.File(req.matches[1].str(), req.matches[2].str());
    if (!entry) {
        return Answer(res, 404, "not found");
    }
    FileResponder::Respond(*entry, req, res);
}

void ContentServer::HandleReport(const httplib::Request& req, httplib::Response& res,
                                 const httplib::ContentReader& reader) {
    std::string body;
    std::size_t seen = 0;
    const bool received = reader([&](const char* data, std::size_t length) {
        seen += length;
        if (seen <= TransferReport::MaxBodyBytes) {
            body.append(data, length);
        }
        // An oversized body is read on (and dropped) for a while, so that the
        // client is still listening when the 413 arrives.
        return seen <= DiscardLimitBytes;
    });
    const bool tooLarge = seen > TransferReport::MaxBodyBytes;
    // The library refuses a too large Content-Length itself and leaves 413.
    if (tooLarge || res.status == 413) {
        res.set_header("Connection", "close");
        return Answer(res, 413, "report larger than 16 KiB");
    }
    if (!received) {
        return Answer(res, 400, "report body not received");
    }
    const auto report = TransferReport::Parse(body);
    if (!report) {
        return Answer(res, 400, report.error());
    }
    _reports.Add(*report, TimeText::UtcNow(), std::string(HttpText::Header(req, "X-Device-Id").value_or("")));
    res.status = 204;
}

std::optional<std::string> ContentServer::FilesBaseUrl(const httplib::Request& req) const {
    if (_settings.filesBaseUrl) {
        return _settings.filesBaseUrl;
    }
    if (_settings.publicUrl) {
        return *_settings.publicUrl + std::string(FileUrl::OwnPrefix);
    }
    if (!_settings.listen.IsWildcard()) {
        return OwnBaseUrl() + std::string(FileUrl::OwnPrefix);
    }
    // Listening on every interface there is no one own address: name the
    // server the way this client reached it.
    const auto host = HttpText::Header(req, "Host");
    if (!host || !IsPlainHost(*host)) {
        return std::nullopt;
    }
    return std::string(_settings.tlsCert ? "https://" : "http://") + std::string(*host) +
           std::string(FileUrl::OwnPrefix);
}

std::string ContentServer::OwnBaseUrl() const {
    return std::string(_settings.tlsCert ? "https://" : "http://") + _settings.listen.UrlHost() + ":" +
           std::to_string(_port);
}

int ContentServer::Bind() {
    const auto& listen = _settings.listen;
    if (listen.port == 0) {
        _port = _http->bind_to_any_port(listen.host);
    } else {
        _port = _http->bind_to_port(listen.host, listen.port) ? listen.port : -1;
    }
    if (_port <= 0) {
        throw std::runtime_error("cannot listen on " + listen.UrlHost() + ":" + std::to_string(listen.port));
    }
    return _port;
}

bool ContentServer::Serve() {
    _serving = true;
    if (_stopping) {
        _serving = false;
        return true;
    }
    const bool ok = _http->listen_after_bind();
    _serving = false;
    return ok;
}

void ContentServer::Stop() {
    // The library's stop() does nothing until its listener runs; a Stop that
    // comes just before that must still end the coming Serve.
    _stopping = true;
    while (_serving && !_http->is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _http->stop();
    _digests.Cancel();
}

void ContentServer::WarmDigests() {
    for (const auto& id : _catalog.ExperienceIds()) {
        const auto before = _digests.HashesComputed();
        const auto listing = _catalog.Slots(id);
        if (listing.status == ContentCatalog::Status::Broken) {
            _log.Warning(listing.error);
            continue;
        }
        std::size_t ready = 0;
        for (const auto& entry : listing.slots) {
            if (_stopping) {
                return;
            }
            ready += _digests.Sha256({entry.path, entry.sizeBytes, entry.mtimeNs}).has_value() ? 1 : 0;
        }
        _log.Info("digests of " + id + ": " + std::to_string(ready) + " of " + std::to_string(listing.slots.size()) +
                  " files ready, " + std::to_string(_digests.HashesComputed() - before) + " hashed now");
    }
}

void ContentServer::LogRequest(const httplib::Request& req, const httplib::Response& res) const {
    const auto meter = RequestMeter::Finish();
    std::uint64_t bytes = meter.bytes;
    if (bytes == 0 && req.method != "HEAD") {
        bytes = res.body.size();
    }
    std::string target = req.path;
    if (req.has_param("experience")) {
        target += "?experience=" + req.get_param_value("experience");
    }
    _log.Request({req.remote_addr, req.method, target, res.status, bytes, meter.elapsed});
}

}  // namespace obl::server
