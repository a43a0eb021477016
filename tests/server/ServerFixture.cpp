/*
 * Builds the surroundings of a server test: a temporary folder, a database file, and a content
 * server running on its own thread. `ServerTest::Start` creates the content root and constructs a
 * `RunningServer`, which opens the database, creates the server, binds it and only then starts the
 * thread. A setup step that fails throws, which GoogleTest reports as a failed test. Teardown
 * stops the server and joins its thread before the folder is removed.
 */
#include "tests/server/ServerFixture.h"

#include "protocol/Sha256.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace obl::server::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    // `mkdtemp` overwrites the six X characters in place, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "obl-server-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    _path = pattern;
}

TempFolder::~TempFolder() {
    // The error code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(_path, ec);
}

void WriteFile(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::string Pattern(std::size_t size) {
    std::string text(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // Multiplying by 131 alone would repeat every 256 bytes; `i / 251` shifts the later
        // blocks. Byte 0 is 0, while byte 256 is 1.
        text[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return text;
}

std::string Sha256Hex(const std::string& text) { return Sha256::OfText(text).value(); }

std::unique_ptr<Database> OpenDatabase(const fs::path& file, Database::Mode mode) {
    auto db = Database::Open(file, mode);
    if (!db) {
        throw std::runtime_error(db.error().message);
    }
    return std::move(*db);
}

RunningServer::RunningServer(ContentServer::Settings settings, const fs::path& dbFile) : _db(OpenDatabase(dbFile)) {
    auto server = ContentServer::Create(std::move(settings), *_db, _log);
    if (!server) {
        throw std::runtime_error(server.error());
    }
    _server = std::move(*server);
    // Binding before the thread starts makes the port known once the constructor returns.
    const auto port = _server->Bind();
    if (!port) {
        throw std::runtime_error(port.error());
    }
    _port = *port;
    _thread = std::thread([this] { _server->Serve(); });
}

RunningServer::~RunningServer() { StopAndLog(); }

std::unique_ptr<httplib::Client> RunningServer::Client() const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", _port);
    client->set_url_encode(false);
    client->set_connection_timeout(5);
    client->set_read_timeout(10);
    return client;
}

std::string RunningServer::StopAndLog() {
    // The log is read only after the join, when the server thread can no longer write to it. The
    // flag lets the destructor call this again without a second join.
    if (!_stopped) {
        _server->Stop();
        _thread.join();
        _stopped = true;
    }
    return _logText.str();
}

ContentServer::Settings ServerTest::DefaultSettings() const {
    ContentServer::Settings settings;
    settings.root = Root();
    // Port 0 lets the system pick a free port, so tests can run side by side.
    settings.listen = {"127.0.0.1", 0};
    settings.threads = 8;
    return settings;
}

std::optional<ContentServer::Settings> ServerTest::TlsSettings() const {
    const auto cert = _temp.Path() / "cert.pem";
    const auto key = _temp.Path() / "key.pem";
    if (RunProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key.string(), "-out",
                    cert.string(), "-days", "1", "-subj", "/CN=localhost", "-batch"}) != 0) {
        return std::nullopt;
    }
    auto settings = DefaultSettings();
    settings.tlsCert = cert;
    settings.tlsKey = key;
    return settings;
}

void ServerTest::WriteVideos(const std::string& experience, int count) const {
    for (int slot = 1; slot <= count; ++slot) {
        WriteFile(Root() / experience / ("film-" + std::string(slot < 10 ? "0" : "") + std::to_string(slot) + ".mp4"),
                  "video " + std::to_string(slot));
    }
}

RunningServer& ServerTest::Start(ContentServer::Settings settings) {
    fs::create_directories(Root());
    // The new server is built before a previous one is destroyed, and references from an earlier
    // `Start` dangle afterwards.
    _server = std::make_unique<RunningServer>(std::move(settings), DbFile());
    return *_server;
}

}  // namespace obl::server::test
