#pragma once
// obl-server's HTTP side: the manifest, the files and the transfer reports of
// every experience below the content root.
//
//   GET  /api/manifest?experience=ID   manifest JSON (400 bad id, 404 unknown)
//   GET  /files/ID/NAME  (and HEAD)    the file, with single-range support
//   POST /api/report                   one transfer report, answered 204
//                                      (422 for a slot no manifest lists)
//   GET  /status, /api/status          the fleet at a glance, HTML and JSON
//   GET  /status/DEVICE-ID             one headset's slots
//
// With a token configured every request needs "Authorization: Bearer <token>"
// (401 otherwise), checked before anything else of the request is read. The
// status pages also take HTTP Basic credentials whose password is the token
// (or the operator token when one is set), so a browser can log in; an
// address whose logins keep failing is refused (429) for the rest of the
// window. Headsets refused for their token are listed on the status page.
// Connections are multiplexed on a few threads; manifests (which may hash new
// files) and reports are answered on worker threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/Result.h"
#include "server/ContentCatalog.h"
#include "server/DigestCache.h"
#include "server/FreshResult.h"
#include "server/HttpDaemon.h"
#include "server/ListenAddress.h"
#include "server/LoginThrottle.h"
#include "server/ManifestBuilder.h"
#include "server/ProblemLog.h"
#include "server/RefusedDevices.h"
#include "server/ReportStore.h"
#include "server/SeenDevices.h"
#include "server/StatusPage.h"
#include "server/StoreError.h"
#include "server/TlsIdentity.h"
#include "server/TokenCheck.h"

namespace obl::server {

class AccessLog;
class SqlStore;

class ContentServer : private HttpDaemon::Handler {
public:
    struct Settings {
        std::filesystem::path root;
        ListenAddress listen;
        std::optional<std::string> publicUrl;     ///< default: scheme://listen host:port
        std::optional<std::string> filesBaseUrl;  ///< default: public URL + "/files"
        TokenCheck token;
        /// For the status pages' Basic login instead of `token`; none required: `token`.
        TokenCheck operatorToken;
        std::optional<std::filesystem::path> tlsCert;  ///< both or neither
        std::optional<std::filesystem::path> tlsKey;
        int threads = 8;  ///< workers for manifests and reports
        /// Time a client has to send its whole request.
        std::chrono::milliseconds requestDeadline{std::chrono::seconds(10)};
        /// Time requests that have begun get to finish after Stop.
        std::chrono::milliseconds drainTimeout{std::chrono::seconds(5)};
        /// Open connections at most; each holds memory before its token is
        /// checked. When full, the idlest connection of the address holding
        /// the most is closed for a new one.
        unsigned maxConnections = 1000;
        /// Open connections of one client address at most.
        unsigned maxConnectionsPerAddress = 256;
        /// Devices the report store takes; reports of new ones beyond are refused (507).
        std::int64_t maxDevices = 10000;
        /// Failed status-page logins from one address within the window
        /// after which it is refused (429) until the window ends.
        unsigned loginFailures = 10;
        std::chrono::milliseconds loginWindow{std::chrono::minutes(1)};
        /// Headsets on one page of the status page.
        std::size_t statusPageSize = 100;
        /// Ids of headsets refused for their token that the status page lists.
        std::size_t maxRefusedIds = 1000;
        /// How often the headsets' last manifest requests are written to the database.
        std::chrono::milliseconds seenWriteEvery{std::chrono::seconds(5)};
    };

    /// Fails for an unusable root or TLS files, or a database whose tables
    /// cannot be made. `db` and `log` must outlive the server.
    static Result<std::unique_ptr<ContentServer>> Create(Settings settings, SqlStore& db, AccessLog& log);
    ~ContentServer() override;
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    /// Binds the listen address, starts answering and returns the port (the
    /// chosen one for port 0); fails when the address cannot be bound ("…
    /// address in use").
    Result<int> Bind();

    /// Blocks until Stop(), then refuses new connections, lets running
    /// requests finish (up to the drain timeout) and closes the rest. Returns
    /// false when the server could not run.
    bool Serve();

    /// Ends Serve; safe from any thread, also before Serve has started.
    void Stop();

    /// Hashes every new file of every experience now, so that the first
    /// manifest request of a headset does not wait for it. Blocks the caller
    /// (run it on its own thread); returns early after Stop.
    void WarmDigests();

    /// The base URL the server names itself by when no public URL is set;
    /// valid after Bind.
    std::string OwnBaseUrl() const;

    DigestCache& Digests() { return *_digests; }

    /// Connections cut for sending their request too slowly.
    std::uint64_t SlowClientsCut() const { return _http.SlowClientsCut(); }

private:
    ContentServer(Settings settings, SqlStore& db, AccessLog& log, std::unique_ptr<ContentCatalog> catalog,
                  std::unique_ptr<DigestCache> digests, ReportStore reports, std::optional<TlsIdentity> tls);

    std::optional<HttpReply> Screen(const HttpRequest& req) override;
    bool MayBlock(const HttpRequest& req) const override;
    HttpReply Answer(const HttpRequest& req) override;
    void Finished(const HttpRequest& req, int status, std::uint64_t bytes, std::chrono::microseconds elapsed) override;
    void Problem(std::string_view text) override;

    HttpReply Route(const HttpRequest& req);
    HttpReply HandleManifest(const HttpRequest& req);
    HttpReply HandleFile(const HttpRequest& req);
    HttpReply HandleReport(const HttpRequest& req);
    HttpReply HandleStatus(const HttpRequest& req);
    bool AllowsStatus(const HttpRequest& req) const;
    std::optional<HttpReply> ScreenStatusLogin(const HttpRequest& req);
    /// 422 for a report of an experience or slot that no manifest lists, 507
    /// for a new device past the limit; none for a report to store.
    StoreResult<std::optional<HttpReply>> RefuseReport(const TransferReport& report);
    std::vector<StatusPage::Experience> CurrentExperiences() const;
    StoreResult<std::vector<StatusPage::Device>> BuildFleet();
    /// 503: the device must not take a lost report for a stored one. Logged
    /// once per outage.
    HttpReply ReportNotStored(const StoreError& failure);
    /// Logs the end of an outage that ReportNotStored logged.
    void ReportStored();
    /// A request that failed for a reason of the server's own: logged, 500.
    HttpReply InternalError(std::string_view reason);
    std::optional<std::string> FilesBaseUrl(const HttpRequest& req) const;

    Settings _settings;
    AccessLog& _log;
    std::unique_ptr<ContentCatalog> _catalog;
    std::unique_ptr<DigestCache> _digests;
    ManifestBuilder _manifests;
    SqlStore& _db;
    ReportStore _reports;
    SeenDevices _seen;
    ProblemLog _problems;
    LoginThrottle _logins;
    RefusedDevices _refused;
    /// The fleet as the status pages show it, built once for the requests
    /// that wait for it together.
    FreshResult<std::vector<StatusPage::Device>, StoreError> _fleet;
    std::atomic<bool> _reportsFailing{false};
    HttpDaemon _http;
    std::mutex _stopMutex;
    std::condition_variable _stopRequested;
    std::atomic<bool> _stopping{false};
};

}  // namespace obl::server
