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
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>

namespace {

using namespace obl::server;

// Covers a command line that does not parse, a token that is too short and a listener that breaks
// the token rule.
constexpr int ExitUsage = 2;

// Why a command stops, and the exit code that tells its kind: ExitUsage for
// a setting that cannot be served with (the operator must change it), 1 for
// whatever failed on the way.
struct Failure {
    std::string message;
    int exitCode = 1;
};

// A command's exit code, or why it stopped.
using Outcome = obl::Result<int, Failure>;

// Fails picks among these overloads by the error type of the step, so a new error type needs one
// of its own. Plain texts keep the default exit code 1.
Failure AsFailure(std::string message) { return {std::move(message)}; }
Failure AsFailure(StoreError error) { return {std::move(error.message)}; }
Failure AsFailure(TokenCheck::LoadError error) {
    return {std::move(error.message), error.kind == TokenCheck::LoadError::Kind::TooShort ? ExitUsage : 1};
}

// A step's reason, whatever its shape, as a failure of the command.
template <class T, class E>
obl::Result<T, Failure> Fails(obl::Result<T, E> result) {
    if (!result) {
        return obl::Unexpected(AsFailure(std::move(result).error()));
    }
    // A void result holds no value to move, so the dereference below must not even be compiled for
    // it.
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

// The SQLite file, or a PostgreSQL database shared by several servers.
obl::Result<std::unique_ptr<SqlStore>, Failure> OpenStore(const ServerConfig& config, Database::Mode mode,
                                                          AccessLog* log = nullptr) {
    // The form of config.db alone picks the backend. The mode matters only for a SQLite file; the
    // log is handed only to PostgreSQL.
    if (PgDatabase::IsUrl(config.db.string())) {
        PgDatabase::Limits limits;
        limits.statement = config.dbTimeout;
        // Connecting and retrying have ceilings of their own under the configured timeout: with 5
        // s they get 2 s and 1 s, with 500 ms all three limits are 500 ms.
        limits.connect = std::min<std::chrono::milliseconds>(config.dbTimeout, std::chrono::seconds(2));
        limits.retry = std::min<std::chrono::milliseconds>(config.dbTimeout, std::chrono::seconds(1));
        return std::unique_ptr<SqlStore>(OBL_TRY(Fails(PgDatabase::Open(config.db.string(), limits, log))));
    }
    return std::unique_ptr<SqlStore>(OBL_TRY(Fails(Database::Open(config.db, mode))));
}

// The commands that read or amend a server's records never make a new one.
obl::Result<void, Failure> DatabaseExists(const ServerConfig& config) {
    std::error_code ec;
    // A URL passes without a look at the file system. With the error code, exists does not throw,
    // and a path that cannot be examined counts as no database.
    if (PgDatabase::IsUrl(config.db.string()) || std::filesystem::exists(config.db, ec)) {
        return {};
    }
    return obl::Unexpected(Failure{"no database at " + config.db.string()});
}

Outcome NameDevice(const ServerConfig& config) {
    // Has to come before the store is opened: CreateOrOpen would make a new file out of a mistyped
    // path.
    OBL_TRY(DatabaseExists(config));
    const auto db = OBL_TRY(OpenStore(config, Database::Mode::CreateOrOpen));
    auto store = OBL_TRY(Fails(ReportStore::Open(*db)));
    OBL_TRY(Fails(store.SetName(config.deviceId, config.deviceName)));
    std::cout << (config.deviceName.empty() ? "name of " + config.deviceId + " removed\n"
                                            : config.deviceId + " is now named " + config.deviceName + "\n");
    return 0;
}

Outcome PrintReports(const ServerConfig& config) {
    OBL_TRY(DatabaseExists(config));
    const auto db = OBL_TRY(OpenStore(config, Database::Mode::ReadOnly));
    std::cout << ReportTable::Format(OBL_TRY(Fails(ReportStore(*db).Latest())));
    return 0;
}

obl::Result<ContentServer::Settings, Failure> SettingsFrom(const ServerConfig& config) {
    const auto token = OBL_TRY(Fails(TokenCheck::Load(std::getenv("OBL_API_TOKEN"), config.tokenFile)));
    // No environment value is passed, so OBL_API_TOKEN plays no part in this token. Without a file
    // the check is a default one, whose Required() is false.
    const auto operatorToken =
        config.operatorTokenFile ? OBL_TRY(Fails(TokenCheck::Load(nullptr, config.operatorTokenFile))) : TokenCheck();
    // Filled by position: the order must follow Settings, and swapping neighbours of one type,
    // such as the two tokens, would still compile. The last two values are set by name.
    ContentServer::Settings settings{config.root,
                                     config.listen,
                                     config.publicUrl,
                                     config.filesBaseUrl,
                                     token,
                                     operatorToken,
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
obl::Result<void, Failure> CheckTokenRule(const ServerConfig& config, const ContentServer::Settings& settings,
                                          AccessLog& log) {
    // Tested before the loopback shortcut, so the contradiction is refused on any address.
    if (config.noToken && settings.token.Required()) {
        return obl::Unexpected(Failure{"--no-token and OBL_API_TOKEN contradict each other", ExitUsage});
    }
    if (config.listen.IsLoopback() || settings.token.Required()) {
        return {};
    }
    // What is left is a listener off loopback without a token; --no-token turns the refusal into a
    // warning.
    if (!config.noToken) {
        return obl::Unexpected(Failure{"listening on " + config.listen.host +
                                           " needs a token (OBL_API_TOKEN or --token-file), or --no-token to serve"
                                           " without one",
                                       ExitUsage});
    }
    log.Warning("serving " + config.listen.host + " without a token: anyone who reaches it reads the fleet's status");
    return {};
}

Outcome Serve(const ServerConfig& config) {
    AccessLog log(std::cerr);
    // Settings and the token rule are settled before the store is opened, so a refused setting
    // leaves no new database file behind.
    const auto settings = OBL_TRY(SettingsFrom(config));
    OBL_TRY(CheckTokenRule(config, settings, log));
    const auto db = OBL_TRY(OpenStore(config, Database::Mode::CreateOrOpen, &log));
    const auto server = OBL_TRY(Fails(ContentServer::Create(settings, *db, log)));
    const auto signal = OBL_TRY(Fails(ShutdownSignal::Install()));
    // Binding is apart from serving, so an address that cannot be had ends the command before the
    // two threads below are started.
    OBL_TRY(Fails(server->Bind()));
    log.Info("serving " + std::filesystem::absolute(config.root).string() + " at " + server->OwnBaseUrl() +
             (settings.token.Required() ? " (bearer token required)" : " (no token)"));
    // Wait gives a signal's number, or 0 after Cancel. Both ways lead to Stop: after a signal it
    // makes Serve return, after Cancel Serve has already returned.
    std::thread watcher([&] {
        if (const int number = signal->Wait(); number != 0) {
            log.Info("signal " + std::to_string(number) + ", shutting down");
        }
        server->Stop();
    });
    std::thread warmer([&] { server->WarmDigests(); });
    const bool served = server->Serve();
    // If Serve ended by itself, the watcher is still waiting, and without Cancel the join would
    // hang. Both threads use locals of this function by reference and so must end before it does;
    // shutdown therefore lasts until WarmDigests returns.
    signal->Cancel();
    watcher.join();
    warmer.join();
    log.Info("stopped");
    return served ? 0 : 1;
}

Outcome Run(const ServerConfig& config) {
    switch (config.command) {
        case ServerConfig::Command::Help:
            std::cout << ServerConfig::Usage();
            return 0;
        case ServerConfig::Command::Reports:
            return PrintReports(config);
        case ServerConfig::Command::Name:
            return NameDevice(config);
        case ServerConfig::Command::Serve:
            return Serve(config);
    }
    // Reached only for a value outside the listed commands, as each case returns.
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::cout << "obl-server " << obl::Version() << "\n";
        return 0;
    }
    const auto config = ServerConfig::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (!config) {
        std::cerr << "obl-server: " << config.error() << "\n";
        return ExitUsage;
    }
    try {
        // Success carries an exit code too: when Serve reports that serving went wrong, the code
        // is 1 and no message is printed here.
        const auto outcome = Run(*config);
        if (!outcome) {
            std::cerr << "obl-server: " << outcome.error().message << "\n";
            return outcome.error().exitCode;
        }
        return *outcome;
    } catch (const std::exception& e) {
        // The last line of defence: nothing of ours throws, but the standard
        // library may (out of memory, a file system error).
        std::cerr << "obl-server: " << e.what() << "\n";
        return 1;
    }
}
