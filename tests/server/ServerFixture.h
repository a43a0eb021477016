#pragma once
// A real obl-server on 127.0.0.1 (random port) over a temporary content
// root, with a client for it. Tests write files, start the server, talk HTTP.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <httplib.h>

#include "server/AccessLog.h"
#include "server/ContentServer.h"
#include "server/Database.h"
#include "tests/support/RunProgram.h"

namespace obl::server::test {

/// A fresh folder under the system temp folder, removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& Path() const { return _path; }

private:
    std::filesystem::path _path;
};

/// Writes `content` to `path`, creating parent folders.
void WriteFile(const std::filesystem::path& path, const std::string& content);

/// `size` bytes of a position-dependent pattern, so any misplaced byte shows.
std::string Pattern(std::size_t size);

/// Lower-case hex SHA-256 of a text.
std::string Sha256Hex(const std::string& text);

using ::obl::test::RunProgram;

/// The value of a store call; a failure throws, failing the test with the
/// store's reason.
template <class T>
T Stored(StoreResult<T> result) {
    if (!result) {
        throw std::runtime_error(result.error().message);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*result);
    }
}

/// The SQLite file at `file`, opened; throws (failing the test) when it cannot be.
std::unique_ptr<Database> OpenDatabase(const std::filesystem::path& file,
                                       Database::Mode mode = Database::Mode::CreateOrOpen);

/// A server running on its own thread for the lifetime of the object.
class RunningServer {
public:
    RunningServer(ContentServer::Settings settings, const std::filesystem::path& dbFile);
    ~RunningServer();
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    int Port() const { return _port; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(_port); }
    ContentServer& Server() { return *_server; }
    Database& Db() { return *_db; }

    /// A client for the server (plain HTTP), URL encoding of paths off so that
    /// tests send exactly the target they mean.
    std::unique_ptr<httplib::Client> Client() const;

    /// Stops the server and returns everything it logged.
    std::string StopAndLog();

private:
    std::ostringstream _logText;
    AccessLog _log{_logText};
    std::unique_ptr<Database> _db;
    std::unique_ptr<ContentServer> _server;
    std::thread _thread;
    int _port = 0;
    bool _stopped = false;
};

/// Content root with "schule" and "oefen" folders plus a database file beside
/// it; `Start()` runs a server over it.
class ServerTest : public ::testing::Test {
protected:
    std::filesystem::path Root() const { return _temp.Path() / "root"; }
    std::filesystem::path DbFile() const { return _temp.Path() / "obl-server.db"; }
    std::filesystem::path Outside() const { return _temp.Path() / "outside"; }

    ContentServer::Settings DefaultSettings() const;
    /// DefaultSettings with a fresh self-signed certificate and key for
    /// localhost; absent when the openssl program cannot make them.
    std::optional<ContentServer::Settings> TlsSettings() const;
    /// `count` small video files in the folder of `experience`: slots 1 to `count`.
    void WriteVideos(const std::string& experience, int count) const;
    RunningServer& Start() { return Start(DefaultSettings()); }
    RunningServer& Start(ContentServer::Settings settings);

    TempFolder _temp;
    std::unique_ptr<RunningServer> _server;
};

}  // namespace obl::server::test
