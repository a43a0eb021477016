#pragma once
// obl-server's HTTP side: the manifest, the files and the transfer reports of
// every experience below the content root.
//
//   GET  /api/manifest?experience=ID   manifest JSON (400 bad id, 404 unknown)
//   GET  /files/ID/NAME  (and HEAD)    the file, with single-range support
//   POST /api/report                   one transfer report, answered 204
//
// With a token configured every request needs "Authorization: Bearer <token>"
// (401 otherwise). Request threads come from a pool; a manifest request that
// meets new files hashes them on its own thread.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "server/ContentCatalog.h"
#include "server/DigestCache.h"
#include "server/ListenAddress.h"
#include "server/ManifestBuilder.h"
#include "server/ReportStore.h"
#include "server/TokenCheck.h"

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace obl::server {

class AccessLog;
class Database;

class ContentServer {
public:
    struct Settings {
        std::filesystem::path root;
        ListenAddress listen;
        std::optional<std::string> publicUrl;     ///< default: scheme://listen host:port
        std::optional<std::string> filesBaseUrl;  ///< default: public URL + "/files"
        TokenCheck token;
        std::optional<std::filesystem::path> tlsCert;  ///< both or neither
        std::optional<std::filesystem::path> tlsKey;
        int threads = 64;
    };

    /// Throws std::runtime_error for an unusable root or TLS files. `db` and
    /// `log` must outlive the server.
    ContentServer(Settings settings, Database& db, AccessLog& log);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    /// Binds the listen address and returns the port (the chosen one for port
    /// 0). Throws std::runtime_error when the address cannot be bound.
    int Bind();

    /// Answers requests until Stop(); call after Bind. Returns false when the
    /// listener failed.
    bool Serve();

    /// Ends Serve and cancels running digests; safe from any thread, also
    /// before Serve has started.
    void Stop();

    /// Hashes every new file of every experience now, so that the first
    /// manifest request of a headset does not wait for it. Blocks the caller
    /// (run it on its own thread); returns early after Stop.
    void WarmDigests();

    /// The base URL the server names itself by when no public URL is set;
    /// valid after Bind.
    std::string OwnBaseUrl() const;

    DigestCache& Digests() { return _digests; }

private:
    void AddRoutes();
    bool Authorize(const httplib::Request& req, httplib::Response& res) const;
    void HandleManifest(const httplib::Request& req, httplib::Response& res);
    void HandleFile(const httplib::Request& req, httplib::Response& res);
    void HandleReport(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    std::optional<std::string> FilesBaseUrl(const httplib::Request& req) const;
    void LogRequest(const httplib::Request& req, const httplib::Response& res) const;

    Settings _settings;
    AccessLog& _log;
    ContentCatalog _catalog;
    DigestCache _digests;
    ManifestBuilder _manifests;
    ReportStore _reports;
    std::unique_ptr<httplib::Server> _http;
    int _port = 0;
    std::atomic<bool> _serving{false};
    std::atomic<bool> _stopping{false};
};

}  // namespace obl::server
