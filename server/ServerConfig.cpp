#include "server/ServerConfig.h"

#include "server/FileUrl.h"

#include <charconv>
#include <functional>
#include <map>

namespace obl::server {

namespace {

using Setter = std::function<bool(ServerConfig&, const std::string&, std::string&)>;

bool SetUrl(std::optional<std::string>& field, const std::string& value, std::string& error) {
    if (!value.starts_with("http://") && !value.starts_with("https://")) {
        error = "URL must start with http:// or https://: " + value;
        return false;
    }
    field = FileUrl::WithoutTrailingSlashes(value);
    return true;
}

bool SetThreads(ServerConfig& config, const std::string& value, std::string& error) {
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), config.threads);
    if (ec != std::errc() || end != value.data() + value.size() || config.threads < 1 || config.threads > 4096) {
        error = "--threads must be a number from 1 to 4096";
        return false;
    }
    return true;
}

const std::map<std::string, Setter>& Options() {
    static const std::map<std::string, Setter> options = {
        {"--root",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.root = v;
             return true;
         }},
        {"--listen",
         [](ServerConfig& c, const std::string& v, std::string& e) {
             auto address = ListenAddress::Parse(v, e);
             if (address) {
                 c.listen = *address;
             }
             return address.has_value();
         }},
        {"--public-url",
         [](ServerConfig& c, const std::string& v, std::string& e) { return SetUrl(c.publicUrl, v, e); }},
        {"--files-base-url",
         [](ServerConfig& c, const std::string& v, std::string& e) { return SetUrl(c.filesBaseUrl, v, e); }},
        {"--db",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.db = v;
             return true;
         }},
        {"--token-file",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.tokenFile = v;
             return true;
         }},
        {"--tls-cert",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.tlsCert = v;
             return true;
         }},
        {"--tls-key",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.tlsKey = v;
             return true;
         }},
        {"--threads", SetThreads},
    };
    return options;
}

bool Validate(const ServerConfig& config, bool sawListen, std::string& error) {
    if (config.command == ServerConfig::Command::Reports) {
        return true;
    }
    if (config.root.empty() || !sawListen) {
        error = "--root and --listen are required (see --help)";
        return false;
    }
    if (config.tlsCert.has_value() != config.tlsKey.has_value()) {
        error = "--tls-cert and --tls-key go together";
        return false;
    }
    if (!config.UsesTls() && !config.listen.IsLoopback()) {
        error =
            "plain HTTP only on a loopback address; give --tls-cert and --tls-key to listen on " + config.listen.host;
        return false;
    }
    return true;
}

}  // namespace

std::optional<ServerConfig> ServerConfig::Parse(const std::vector<std::string>& args, std::string& error) {
    ServerConfig config;
    bool sawListen = false;
    std::size_t i = 0;
    if (!args.empty() && args[0] == "reports") {
        config.command = Command::Reports;
        i = 1;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            config.command = Command::Help;
            return config;
        }
        if (arg == "--token") {
            error = "the token is not taken from the command line; use OBL_API_TOKEN or --token-file";
            return std::nullopt;
        }
        const auto option = Options().find(arg);
        if (option == Options().end()) {
            error = "unknown argument: " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        if (!option->second(config, args[++i], error)) {
            return std::nullopt;
        }
        sawListen = sawListen || arg == "--listen";
    }
    if (!Validate(config, sawListen, error)) {
        return std::nullopt;
    }
    return config;
}

std::string ServerConfig::Usage() {
    return "usage: obl-server --root DIR --listen HOST:PORT [options]\n"
           "       obl-server reports [--db FILE|URL]\n"
           "\n"
           "Serves each experience folder below DIR (manifest, files, transfer reports).\n"
           "\n"
           "  --root DIR             content root: one folder per experience id\n"
           "  --listen HOST:PORT     address to listen on; plain HTTP only on loopback\n"
           "  --public-url URL       base URL devices use for this server\n"
           "                         (default: http(s)://HOST:PORT of --listen)\n"
           "  --files-base-url URL   base URL of the files, e.g. a CDN or nginx whose\n"
           "                         document root is DIR (default: public URL + /files)\n"
           "  --db FILE|URL          SQLite file for reports and digests (default: obl-server.db),\n"
           "                         or postgresql://USER@HOST:PORT/DB shared by several servers\n"
           "  --token-file FILE      bearer token required on every request\n"
           "                         (or the environment variable OBL_API_TOKEN)\n"
           "  --tls-cert FILE        PEM certificate chain for HTTPS\n"
           "  --tls-key FILE         PEM private key for HTTPS\n"
           "  --threads N            threads for manifests and reports (default: 8);\n"
           "                         open connections and downloads hold none\n"
           "  --help                 this text\n"
           "\n"
           "reports: prints the latest report per device and slot.\n";
}

}  // namespace obl::server
