/*
 * Answers the HTTP requests of headsets and of the operator's browser: manifests, video files,
 * transfer reports and status pages. The object hands itself to the HTTP daemon as its handler:
 * Screen can refuse a request by its credentials and headers, Answer routes it to a handler, and
 * Finished writes the access log line. The handlers share the catalog, the digest cache, the
 * report store and the times at which devices were last seen. Bind starts the daemon; Serve then
 * blocks until Stop is called, lets running requests drain and closes the daemon.
 */
#include "server/ContentServer.h"

#include "protocol/DeviceIdRule.h"
#include "protocol/SafeName.h"
#include "protocol/TransferReport.h"
#include "server/AccessLog.h"
#include "server/FileResponder.h"
#include "server/FileUrl.h"
#include "server/SqlStore.h"
#include "server/StatusPage.h"
#include "server/TimeText.h"

#include <malloc.h>
#include <algorithm>
#include <charconv>
#include <exception>

namespace obl::server {

namespace {

// Beyond this a report is refused at once instead of being read and dropped.
constexpr std::size_t ImmediateRefusalBytes = std::size_t{1} << 20;

// A device's failure texts are a sentence or two; a longer one is no report.
constexpr std::size_t MaxErrorBytes = 1024;

constexpr std::string_view FilesPrefix = "/files/";
constexpr std::string_view DevicePagePrefix = "/status/";

// Screen and Route both ask this, so a path added here gets the operator login and the status
// handler together.
bool IsStatusPath(std::string_view path) {
    return path == "/status" || path == "/api/status" || path.starts_with(DevicePagePrefix);
}

// Experience ids are plain names: a control byte, or a "%" left over from an
// escape that cannot be decoded (such as %00), makes the request malformed.
bool IsPlainId(std::string_view id) {
    // The cast matters where char is signed: the UTF-8 bytes of an umlaut would be negative, and
    // so count as control bytes.
    return std::none_of(id.begin(), id.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '%'; });
}

// A Host header only ever becomes part of a URL we hand back when it looks
// like a host name or address with an optional port.
bool IsPlainHost(std::string_view host) {
    if (host.empty() || host.size() > 255) {
        return false;
    }
    // Characters such as "/", "@" and "?" are left out, so the header cannot add a path, a user
    // part or a query to the URL.
    for (const char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == ':' || c == '[' || c == ']';
        if (!ok) {
            return false;
        }
    }
    return true;
}

// "/files/ID/NAME" of the decoded path: exactly two non-empty segments.
std::optional<std::pair<std::string, std::string>> FileTarget(std::string_view path) {
    if (!path.starts_with(FilesPrefix)) {
        return std::nullopt;
    }
    path.remove_prefix(FilesPrefix.size());
    const auto slash = path.find('/');
    // After the prefix, "tour/a.mp4" is split into "tour" and "a.mp4". "tour", "/a.mp4", "tour/"
    // and "tour/x/a.mp4" give none.
    if (slash == std::string_view::npos || slash == 0 || slash + 1 == path.size() ||
        path.find('/', slash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::make_pair(std::string(path.substr(0, slash)), std::string(path.substr(slash + 1)));
}

// "?seite=N" of the status pages; none when absent or not a page number.
std::optional<std::size_t> PageNumber(const HttpRequest& req) {
    const auto text = req.Param("seite");
    std::size_t value = 0;
    // Pages count from 1, so 0 is refused like text without a leading digit. A number too large
    // for size_t sets an error code and gives none as well.
    if (!text || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc() || value == 0) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint64_t> ContentLength(const HttpRequest& req) {
    const auto text = req.Header("Content-Length");
    std::uint64_t value = 0;
    if (!text || std::from_chars(text->data(), text->data() + text->size(), value).ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

HttpDaemon::Settings DaemonSettings(const ContentServer::Settings& settings, std::optional<TlsIdentity> tls) {
    HttpDaemon::Settings daemon;
    daemon.listen = settings.listen;
    daemon.tls = std::move(tls);
    daemon.workerThreads = settings.threads;
    // A body over this limit is what HandleReport answers with 413, through BodyTooLarge.
    daemon.maxBodyBytes = TransferReport::MaxBodyBytes;
    daemon.requestDeadline = settings.requestDeadline;
    daemon.maxConnections = settings.maxConnections;
    daemon.maxConnectionsPerAddress = settings.maxConnectionsPerAddress;
    return daemon;
}

}  // namespace

// Opens everything that can fail before the constructor runs, so a server object exists only with
// a usable root, digest cache and report store.
Result<std::unique_ptr<ContentServer>> ContentServer::Create(Settings settings, SqlStore& db, AccessLog& log) {
    auto catalog = OBL_TRY(ContentCatalog::Open(settings.root, log));
    auto digests = OBL_TRY(Described(DigestCache::Open(db, log)));
    auto reports = OBL_TRY(Described(ReportStore::Open(db)));
    std::optional<TlsIdentity> tls;
    // Precondition: settings with a tlsCert carry a tlsKey too, as both are dereferenced here.
    if (settings.tlsCert) {
        tls = OBL_TRY(TlsIdentity::Load(*settings.tlsCert, *settings.tlsKey));
    }
    return std::unique_ptr<ContentServer>(new ContentServer(std::move(settings), db, log, std::move(catalog),
                                                            std::move(digests), reports, std::move(tls)));
}

// Members are initialised in the order the class declares them, not in the order of this list.
// _settings must come before the members that read it, because the parameter has been moved from
// by then; likewise _digests before _manifests, and _reports before _seen.
ContentServer::ContentServer(Settings settings, SqlStore& db, AccessLog& log, std::unique_ptr<ContentCatalog> catalog,
                             std::unique_ptr<DigestCache> digests, ReportStore reports, std::optional<TlsIdentity> tls)
    : _settings(std::move(settings))
    , _log(log)
    , _catalog(std::move(catalog))
    , _digests(std::move(digests))
    , _manifests(*_digests)
    , _db(db)
    , _reports(reports)
    , _seen(_reports, log, _settings.seenWriteEvery, _settings.maxDevices)
    , _problems(log)
    , _logins(_settings.loginFailures, _settings.loginWindow)
    , _refused(_settings.maxRefusedIds)
    , _http(DaemonSettings(_settings, std::move(tls)), *this) {}

// Runs before any member is destroyed, so the daemon is closed while the catalog, digests and
// store its handlers use still exist. After a normal Serve, Cancel and Close run here a second
// time, so both must tolerate being repeated.
ContentServer::~ContentServer() {
    Stop();
    _digests->Cancel();
    _http.Close();
}

bool ContentServer::AllowsStatus(const HttpRequest& req) const {
    const auto header = req.Header("Authorization");
    // With an operator token set, the Basic login is checked against that one, otherwise against
    // the device token. A device token sent as bearer opens the pages in either case, but counts
    // only when one is configured; without one, the Basic login alone decides.
    const TokenCheck& login = _settings.operatorToken.Required() ? _settings.operatorToken : _settings.token;
    return (_settings.token.Required() && _settings.token.Allows(header)) || login.AllowsBasic(header);
}

std::optional<HttpReply> ContentServer::ScreenStatusLogin(const HttpRequest& req) {
    // Refused before the credentials are looked at: while the address is
    // held back, a right guess is not told from a wrong one.
    if (_logins.Refuses(req.remoteAddress)) {
        auto reply = HttpReply::Text(429, "too many failed logins, try again in a minute");
        reply.Header("Retry-After", "60");
        return reply;
    }
    if (AllowsStatus(req)) {
        return std::nullopt;
    }
    // A browser's first request comes without credentials: no failed login.
    if (req.Header("Authorization") && _logins.Failed(req.remoteAddress)) {
        _log.Warning("logins from " + req.remoteAddress + " refused for the rest of the minute after " +
                     std::to_string(_settings.loginFailures) + " failed ones");
    }
    // A browser asks for the login on this challenge.
    auto reply = HttpReply::Text(401, "log in with the token as password");
    reply.Header("WWW-Authenticate", "Basic realm=\"obl-server\", charset=\"UTF-8\"");
    return reply;
}

// Returns the refusal, or none to let the request go on. Status paths leave through their own
// login, so the bearer and device id checks below do not apply to them.
std::optional<HttpReply> ContentServer::Screen(const HttpRequest& req) {
    if (IsStatusPath(req.path)) {
        return ScreenStatusLogin(req);
    }
    const auto device = req.Header("X-Device-Id");
    if (!_settings.token.Allows(req.Header("Authorization"))) {
        // The operator sees such a headset; an id that breaks the rule is
        // not worth a line on the page.
        if (device && DeviceIdRule::Allows(*device)) {
            _refused.Note(std::string(*device), req.remoteAddress, TimeText::UtcNow());
        }
        auto reply = HttpReply::Text(401, "missing or wrong bearer token");
        reply.Header("WWW-Authenticate", "Bearer realm=\"obl\"");
        return reply;
    }
    // Comes after the token check, so a client without the token gets 401 whatever its id looks
    // like. A missing or empty id passes; HandleReport checks the id in the report body itself.
    if (device && !device->empty() && !DeviceIdRule::Allows(*device)) {
        return HttpReply::Text(400, std::string(DeviceIdRule::Reason));
    }
    // Goes by the declared length alone. 2 MiB is refused here, while 100 KiB passes and is left
    // to HandleReport. A missing or unreadable length counts as 0 and passes too.
    if (req.path == "/api/report" && ContentLength(req).value_or(0) > ImmediateRefusalBytes) {
        return HttpReply::Text(413, "report larger than 16 KiB");
    }
    return std::nullopt;
}

// File requests need just the catalog and the file, while the other handlers reach the report
// store or the digests.
bool ContentServer::MayBlock(const HttpRequest& req) const { return !req.path.starts_with(FilesPrefix); }

HttpReply ContentServer::Answer(const HttpRequest& req) {
    // The request's last line of defence: nothing of ours throws, but the
    // standard library may (out of memory), and the connection's thread
    // must go on.
    try {
        return Route(req);
    } catch (const std::exception& e) {
        return InternalError(e.what());
    } catch (...) {
        _log.Warning("request failed");
    }
    return HttpReply::Text(500, "internal error");
}

// The reason goes to the log alone; the client gets a fixed text.
HttpReply ContentServer::InternalError(std::string_view reason) {
    _log.Warning("request failed: " + std::string(reason));
    return HttpReply::Text(500, "internal error");
}

HttpReply ContentServer::Route(const HttpRequest& req) {
    // HEAD takes the same path as GET, so its headers come from the same handler. A wrong method
    // gets 405 on the API and status paths, but 404 below /files/.
    const bool get = req.method == "GET" || req.method == "HEAD";
    if (req.path == "/api/manifest") {
        return get ? HandleManifest(req) : HttpReply::Text(405, "method not allowed");
    }
    if (req.path == "/api/report") {
        return req.method == "POST" ? HandleReport(req) : HttpReply::Text(405, "method not allowed");
    }
    if (IsStatusPath(req.path)) {
        return get ? HandleStatus(req) : HttpReply::Text(405, "method not allowed");
    }
    if (get && req.path.starts_with(FilesPrefix)) {
        return HandleFile(req);
    }
    return HttpReply::Text(404, "not found");
}

HttpReply ContentServer::HandleManifest(const HttpRequest& req) {
    const auto experience = req.Param("experience");
    if (!experience) {
        return HttpReply::Text(400, "missing experience");
    }
    if (!SafeName::IstSichererDateiname(*experience) || !IsPlainId(*experience)) {
        return HttpReply::Text(400, "invalid experience id");
    }
    // Complete headsets check in without a report; this is how the operator
    // sees that they are still about.
    if (const auto device = req.Header("X-Device-Id")) {
        // Noted before the listing is looked up, so a headset asking for an unknown or broken
        // experience still counts as seen.
        _seen.Note(*device, TimeText::UtcNow());
    }
    const auto listing = _catalog->Slots(*experience);
    if (listing.status == ContentCatalog::Status::UnknownExperience) {
        return HttpReply::Text(404, "unknown experience");
    }
    if (listing.status == ContentCatalog::Status::Broken) {
        _problems.WarnDistinct(listing.error);
        return HttpReply::Text(500, "experience listing is broken, see server log");
    }
    const auto filesBase = FilesBaseUrl(req);
    if (!filesBase) {
        return HttpReply::Text(400, "missing or invalid Host header");
    }
    HttpReply reply;
    reply.Header("Cache-Control", "no-store");
    reply.Header("Content-Type", "application/json");
    // Uses the digest cache that WarmDigests fills ahead of time.
    reply.body = _manifests.Build(*experience, listing.slots, *filesBase);
    return reply;
}

HttpReply ContentServer::HandleFile(const HttpRequest& req) {
    // The path is percent-decoded already; the names are looked up in the
    // catalog as they are, never joined to a path.
    const auto target = FileTarget(req.path);
    // A malformed path and a file that is not listed get the same 404.
    const auto entry = target ? _catalog->File(target->first, target->second) : std::nullopt;
    if (!entry) {
        return HttpReply::Text(404, "not found");
    }
    return FileResponder::Respond(*entry, req);
}

HttpReply ContentServer::HandleReport(const HttpRequest& req) {
    // Comes before Parse, which should see nothing but a body within the limit. The checks that
    // need the catalog and the store follow last, once the report itself is known to be well
    // formed.
    if (req.BodyTooLarge()) {
        return HttpReply::Text(413, "report larger than 16 KiB");
    }
    const auto report = TransferReport::Parse(req.body);
    if (!report) {
        return HttpReply::Text(400, report.error());
    }
    if (!DeviceIdRule::Allows(report->deviceId)) {
        return HttpReply::Text(400, std::string(DeviceIdRule::Reason));
    }
    if (report->error.size() > MaxErrorBytes) {
        return HttpReply::Text(400, "error longer than " + std::to_string(MaxErrorBytes) + " bytes");
    }
    // Two layers: an error means the store could not be asked and gives 503, a reply inside is the
    // refusal to send, and an empty optional lets the report be stored.
    auto refusal = RefuseReport(*report);
    if (!refusal) {
        return ReportNotStored(refusal.error());
    }
    if (*refusal) {
        return std::move(**refusal);
    }
    // The id from the header is stored beside the one in the report. The two are not compared, and
    // the header's is empty when it was not sent.
    const auto added = _reports.Add(*report, TimeText::UtcNow(), std::string(req.Header("X-Device-Id").value_or("")));
    if (!added) {
        return ReportNotStored(added.error());
    }
    ReportStored();
    HttpReply reply;
    reply.status = 204;
    return reply;
}

StoreResult<std::optional<HttpReply>> ContentServer::RefuseReport(const TransferReport& report) {
    const auto listing = _catalog->Slots(report.experience);
    if (listing.status == ContentCatalog::Status::UnknownExperience) {
        return std::optional(HttpReply::Text(422, "unknown experience"));
    }
    // A listing that is broken now cannot tell; the report is kept.
    if (listing.status == ContentCatalog::Status::Found &&
        std::none_of(listing.slots.begin(), listing.slots.end(),
                     [&](const ContentCatalog::Entry& e) { return e.slot == report.slot; })) {
        return std::optional(HttpReply::Text(422, "slot " + std::to_string(report.slot) + " is not in the manifest"));
    }
    // The limit holds for new devices alone: at 500 of 500, a stored device may go on reporting
    // while the next new one gets 507. The count is not queried for a device that is already
    // known.
    if (!OBL_TRY(_reports.Knows(report.deviceId)) && OBL_TRY(_reports.DeviceCount()) >= _settings.maxDevices) {
        _problems.Warn("report of a new device refused, the store holds its limit of " +
                       std::to_string(_settings.maxDevices) + " devices");
        return std::optional(HttpReply::Text(507, "too many devices"));
    }
    return std::optional<HttpReply>();
}

HttpReply ContentServer::ReportNotStored(const StoreError& failure) {
    // The store that logs its own outages has said so, and will say when it ends.
    if (!(_db.LogsOutages() && failure.IsUnavailable()) && !_reportsFailing.exchange(true)) {
        _log.Error("report not stored: " + failure.message);
    }
    return HttpReply::Text(503, "report store unavailable, see server log");
}

void ContentServer::ReportStored() {
    // exchange hands back the old value, so when several reports succeed at once, just one thread
    // logs the recovery.
    if (_reportsFailing.exchange(false)) {
        _log.Info("reports are stored again");
    }
}

std::vector<StatusPage::Experience> ContentServer::CurrentExperiences() const {
    std::vector<StatusPage::Experience> experiences;
    for (const auto& id : _catalog->ExperienceIds()) {
        auto listing = _catalog->Slots(id);
        // Leaves out broken experiences, and a folder that vanished after the ids were read.
        if (listing.status == ContentCatalog::Status::Found) {
            experiences.push_back({id, std::move(listing.slots)});
        }
    }
    return experiences;
}

StoreResult<std::vector<StatusPage::Device>> ContentServer::BuildFleet() {
    const auto now = std::chrono::system_clock::now();
    auto devices = OBL_TRY(_reports.Devices());
    // Adds the sightings that _seen still holds as pending to the stored ones. The index operator
    // creates an entry for a device without a stored row, and max keeps the later time when both
    // have one.
    for (const auto& [id, seen] : _seen.Pending()) {
        auto& known = devices[id];
        known.lastSeen = std::max(known.lastSeen, seen);
    }
    return StatusPage::Fleet(OBL_TRY(_reports.Latest()), devices, CurrentExperiences(),
                             TimeText::Utc(now - std::chrono::hours(24)));
}

HttpReply ContentServer::HandleStatus(const HttpRequest& req) {
    const auto built = _fleet.Get([this] {
        // Kept in a variable so that the temporaries of BuildFleet are already freed when
        // malloc_trim hands memory back to the system.
        auto fleet = BuildFleet();
        // The build's rows are freed on a worker whose malloc arena would
        // keep them; each worker in turn would hold a fleet's worth.
        ::malloc_trim(0);
        return fleet;
    });
    if (!built) {
        // An outage of the store gives 503 without a log line from here; other errors go through
        // InternalError, which logs the reason.
        if (built.error().IsUnavailable()) {
            return HttpReply::Text(503, "report store unavailable, see server log");
        }
        return InternalError(built.error().message);
    }
    const auto& fleet = *built;
    const std::string now = TimeText::UtcNow();
    StatusPage::Page page;
    page.size = _settings.statusPageSize;
    page.number = PageNumber(req).value_or(1);
    HttpReply reply;
    reply.Header("Cache-Control", "no-store");
    if (req.path == "/api/status") {
        reply.Header("Content-Type", "application/json");
        reply.body = StatusPage::Json(*fleet, now, page);
        return reply;
    }
    reply.Header("Content-Type", "text/html; charset=utf-8");
    // The page needs nothing but its own inline style, and no other page may frame it.
    reply.Header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'");
    if (req.path.starts_with(DevicePagePrefix)) {
        const std::string id = req.path.substr(DevicePagePrefix.size());
        // Searches the whole fleet, so a device is found whatever page of the overview it is on.
        const auto device =
            std::find_if(fleet->begin(), fleet->end(), [&](const StatusPage::Device& d) { return d.deviceId == id; });
        if (device == fleet->end()) {
            return HttpReply::Text(404, "no such device");
        }
        reply.body = StatusPage::DeviceHtml(*device, now);
        return reply;
    }
    // Refused devices appear on the HTML overview alone, not in the JSON.
    reply.body = StatusPage::Html(*fleet, now, page, _refused.List());
    return reply;
}

// The first source that is set wins: filesBaseUrl as it stands, then publicUrl, then the listen
// address, and last the client's Host header. Only the last can fail, so a bad Host header does no
// harm when one of the others applies.
std::optional<std::string> ContentServer::FilesBaseUrl(const HttpRequest& req) const {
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
    const auto host = req.Header("Host");
    if (!host || !IsPlainHost(*host)) {
        return std::nullopt;
    }
    // The scheme tells whether this server speaks TLS itself. Behind a proxy that ends TLS it
    // would be http, so such a setup needs publicUrl or filesBaseUrl.
    return std::string(_settings.tlsCert ? "https://" : "http://") + std::string(*host) +
           std::string(FileUrl::OwnPrefix);
}

std::string ContentServer::OwnBaseUrl() const {
    // The port is asked of the daemon, not read from the settings.
    return std::string(_settings.tlsCert ? "https://" : "http://") + _settings.listen.UrlHost() + ":" +
           std::to_string(_http.Port());
}

Result<int> ContentServer::Bind() { return _http.Start(); }

bool ContentServer::Serve() {
    {
        std::unique_lock lock(_stopMutex);
        // The condition is tested before sleeping, so a Stop that came before Serve is not missed,
        // and a spurious wake-up does not end the server.
        _stopRequested.wait(lock, [this] { return _stopping.load(); });
    }
    // New connections end first, then running requests get up to drainTimeout. The digests are
    // cancelled only after that, so requests can still use them while draining.
    _http.StopAccepting();
    if (!_http.WaitUntilIdle(_settings.drainTimeout)) {
        _log.Warning("requests still running after the drain time are cut");
    }
    _digests->Cancel();
    _http.Close();
    return true;
}

void ContentServer::Stop() {
    {
        std::lock_guard lock(_stopMutex);
        // Set under the mutex although it is atomic: otherwise the notification could fall between
        // Serve's test of the flag and its sleep, and be lost. Because of the lock, this must not
        // be called from a signal handler.
        _stopping = true;
    }
    _stopRequested.notify_all();
}

void ContentServer::WarmDigests() {
    for (const auto& id : _catalog->ExperienceIds()) {
        const auto before = _digests->HashesComputed();
        const auto listing = _catalog->Slots(id);
        if (listing.status == ContentCatalog::Status::Broken) {
            _log.Warning(listing.error);
            continue;
        }
        std::size_t ready = 0;
        for (const auto& entry : listing.slots) {
            // Tested before each file, so after Stop no further file is started. The summary line
            // for the unfinished experience is then left out.
            if (_stopping) {
                return;
            }
            // A file without a digest does not stop the loop; with one failure among three the log
            // says "2 of 3 files ready".
            ready += _digests->Sha256({entry.path, entry.sizeBytes, entry.mtimeNs}).has_value() ? 1 : 0;
        }
        _log.Info("digests of " + id + ": " + std::to_string(ready) + " of " + std::to_string(listing.slots.size()) +
                  " files ready, " + std::to_string(_digests->HashesComputed() - before) + " hashed now");
    }
}

void ContentServer::Finished(const HttpRequest& req, int status, std::uint64_t bytes,
                             std::chrono::microseconds elapsed) {
    if (status == 401 || status == 429) {
        // Anyone can send these, as fast as they like: one line per client
        // address and kind of request a minute.
        const std::string kind = req.path.starts_with(FilesPrefix) ? std::string(FilesPrefix) : req.path;
        const auto leftOut =
            _problems.Admit(std::to_string(status) + " " + req.remoteAddress + " " + req.method + " " + kind);
        if (!leftOut) {
            return;
        }
        // None from Admit drops the line; a number is how many were dropped before. After 40
        // dropped requests, the next one admitted writes "40 more requests" first and then its own
        // line.
        if (*leftOut > 0) {
            _log.Warning(std::to_string(*leftOut) + " more requests from " + req.remoteAddress + " to " + kind +
                         (status == 401 ? " refused for their token" : " refused after failed logins") +
                         " in the last minute");
        }
    }
    std::string target = req.path;
    // Of the query, the experience alone goes into the log line.
    if (const auto experience = req.Param("experience")) {
        target += "?experience=" + *experience;
    }
    _log.Request({req.remoteAddress, req.method, target, status, bytes, elapsed});
}

// Takes the daemon's own messages through the same limiter as the server's warnings.
void ContentServer::Problem(std::string_view text) { _problems.Warn(text); }

}  // namespace obl::server
