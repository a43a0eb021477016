// obl-server: serves experience manifests and video files to the headsets and
// keeps their transfer reports. See ServerConfig.h for the command line.

#include "base/Version.h"
#include "server/AccessLog.h"
#include "server/ContentServer.h"
#include "server/Database.h"
#include "server/PgDatabase.h"
#include "server/ReportStore.h"
#include "server/ReportTable.h"
#include "server/ServerConfig.h"
#include "server/ShutdownSignal.h"
#include "server/TokenCheck.h"

#include <cstdlib>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace {

using namespace obl::server;

constexpr int ExitUsage = 2;

// A setting that cannot be served with: the operator must change it.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The SQLite file, or a PostgreSQL database shared by several servers.
std::unique_ptr<SqlStore> OpenStore(const ServerConfig& config, Database::Mode mode, AccessLog* log = nullptr) {
    if (PgDatabase::IsUrl(config.db.string())) {
        PgDatabase::Limits limits;
        limits.statement = config.dbTimeout;
        limits.connect = std::min<std::chrono::milliseconds>(config.dbTimeout, std::chrono::seconds(2));
        limits.retry = std::min<std::chrono::milliseconds>(config.dbTimeout, std::chrono::seconds(1));
        return std::make_unique<PgDatabase>(config.db.string(), limits, log);
    }
    return std::make_unique<Database>(config.db, mode);
}

// The commands that read or amend a server's records never make a new one.
bool DatabaseExists(const ServerConfig& config) {
    std::error_code ec;
    if (PgDatabase::IsUrl(config.db.string()) || std::filesystem::exists(config.db, ec)) {
        return true;
    }
    std::cerr << "obl-server: no database at " << config.db.string() << "\n";
    return false;
}

int NameDevice(const ServerConfig& config) {
    if (!DatabaseExists(config)) {
        return 1;
    }
    const auto db = OpenStore(config, Database::Mode::CreateOrOpen);
    ReportStore store(*db, true);
    store.SetName(config.deviceId, config.deviceName);
    std::cout << (config.deviceName.empty() ? "name of " + config.deviceId + " removed\n"
                                            : config.deviceId + " is now named " + config.deviceName + "\n");
    return 0;
}

int PrintReports(const ServerConfig& config) {
    if (!DatabaseExists(config)) {
        return 1;
    }
    const auto db = OpenStore(config, Database::Mode::ReadOnly);
    ReportStore store(*db, false);
    std::cout << ReportTable::Format(store.Latest());
    return 0;
}

ContentServer::Settings SettingsFrom(const ServerConfig& config) {
    ContentServer::Settings settings{
        config.root,
        config.listen,
        config.publicUrl,
        config.filesBaseUrl,
        TokenCheck::Load(std::getenv("OBL_API_TOKEN"), config.tokenFile),
        config.operatorTokenFile ? TokenCheck::Load(nullptr, config.operatorTokenFile) : TokenCheck(),
        config.tlsCert,
        config.tlsKey,
        config.threads,
        std::chrono::seconds(10),
        std::chrono::seconds(5),
        config.maxConnections};
    settings.maxConnectionsPerAddress = config.maxConnectionsPerAddress;
    settings.maxDevices = config.maxDevices;
    return settings;
}

// Other machines reach a listener off loopback: without a token, anyone
// there reads the fleet and writes reports, so that takes saying so.
void CheckTokenRule(const ServerConfig& config, const ContentServer::Settings& settings, AccessLog& log) {
    if (config.noToken && settings.token.Required()) {
        throw UsageError("--no-token and OBL_API_TOKEN contradict each other");
    }
    if (config.listen.IsLoopback() || settings.token.Required()) {
        return;
    }
    if (!config.noToken) {
        throw UsageError("listening on " + config.listen.host +
                         " needs a token (OBL_API_TOKEN or --token-file), or --no-token to serve without one");
    }
    log.Warning("serving " + config.listen.host + " without a token: anyone who reaches it reads the fleet's status");
}

int Serve(const ServerConfig& config) {
    AccessLog log(std::cerr);
    const auto settings = SettingsFrom(config);
    CheckTokenRule(config, settings, log);
    const auto db = OpenStore(config, Database::Mode::CreateOrOpen, &log);
    ContentServer server(settings, *db, log);
    ShutdownSignal signal;
    server.Bind();
    log.Info("serving " + std::filesystem::absolute(config.root).string() + " at " + server.OwnBaseUrl() +
             (settings.token.Required() ? " (bearer token required)" : " (no token)"));
    std::thread watcher([&] {
        if (const int number = signal.Wait(); number != 0) {
            log.Info("signal " + std::to_string(number) + ", shutting down");
        }
        server.Stop();
    });
    std::thread warmer([&] { server.WarmDigests(); });
    const bool served = server.Serve();
    signal.Cancel();
    watcher.join();
    warmer.join();
    log.Info("stopped");
    return served ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "obl-server " << obl::Version() << "\n";
        return 0;
    }
    std::string error;
    const auto config = ServerConfig::Parse(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!config) {
        std::cerr << "obl-server: " << error << "\n";
        return ExitUsage;
    }
    try {
        switch (config->command) {
            case ServerConfig::Command::Help:
                std::cout << ServerConfig::Usage();
                return 0;
            case ServerConfig::Command::Reports:
                return PrintReports(*config);
            case ServerConfig::Command::Name:
                return NameDevice(*config);
            case ServerConfig::Command::Serve:
                return Serve(*config);
        }
    } catch (const TokenCheck::TooShort& e) {
        std::cerr << "obl-server: " << e.what() << "\n";
        return ExitUsage;
    } catch (const UsageError& e) {
        std::cerr << "obl-server: " << e.what() << "\n";
        return ExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "obl-server: " << e.what() << "\n";
        return 1;
    }
    return 1;
}
