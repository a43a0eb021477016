#pragma once
// The command line of obl-server:
//   obl-server --root DIR --listen HOST:PORT [--public-url URL]
//              [--files-base-url URL] [--db FILE] [--token-file FILE]
//              [--tls-cert FILE --tls-key FILE] [--threads N]
//              [--operator-token-file FILE] [--max-connections N] [--db-timeout SECONDS]
//              [--max-connections-per-address N] [--max-devices N] [--no-token]
//   obl-server reports [--db FILE|URL]
//   obl-server name DEVICE-ID NAME [--db FILE|URL]
// The token never comes from an argument (it would show in the process list).

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "server/ListenAddress.h"

namespace obl::server {

struct ServerConfig {
    enum class Command { Serve, Reports, Name, Help };

    Command command = Command::Serve;
    std::filesystem::path root;
    ListenAddress listen;
    std::optional<std::string> publicUrl;        ///< without trailing '/'
    std::optional<std::string> filesBaseUrl;     ///< without trailing '/'
    std::filesystem::path db = "obl-server.db";  ///< or a postgresql:// URL
    std::optional<std::filesystem::path> tokenFile;
    std::optional<std::filesystem::path> tlsCert;
    std::optional<std::filesystem::path> tlsKey;
    int threads = 8;                                         ///< workers for manifests, reports and status pages
    std::optional<std::filesystem::path> operatorTokenFile;  ///< the status pages' login instead of the token
    unsigned maxConnections = 1000;
    unsigned maxConnectionsPerAddress = 256;
    std::int64_t maxDevices = 10000;
    /// Serve without a token on an address other machines reach, said on purpose.
    bool noToken = false;
    /// Time limit of each database statement (PostgreSQL); connecting gets at most 2 s of it.
    std::chrono::milliseconds dbTimeout{std::chrono::seconds(5)};
    /// For `name`: the device and the name it is given.
    std::string deviceId;
    std::string deviceName;

    /// Reads the arguments after the program name. None with a one-line reason
    /// in `error` for unknown or incomplete options, and for plain HTTP on an
    /// address other machines can reach.
    static std::optional<ServerConfig> Parse(const std::vector<std::string>& args, std::string& error);

    static std::string Usage();

    bool UsesTls() const { return tlsCert.has_value(); }
};

}  // namespace obl::server
