/*
 * Turns the command line into a ServerConfig, or into an error text for the user. Parse settles
 * the sub-command first, then walks the options, looking up each one that takes a value in a table
 * of setters that check and store it. Rules that span several options wait for Validate, which
 * runs after the last argument, so the order of options does not matter. The first problem found
 * ends the parsing, and no partly filled config is handed out.
 */
#include "server/ServerConfig.h"

#include "server/FileUrl.h"

#include <charconv>
#include <cstdint>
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

// A whole number from 1 to 1000000 for the option `name`.
template <typename Number>
Setter CountOption(Number ServerConfig::*field, const char* name) {
    // The setter keeps the bare pointer `name` and lives as long as the static table, so `name`
    // must be a string literal or last as long.
    return [field, name](ServerConfig& config, const std::string& value, std::string& error) {
        Number number = 0;
        const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
        // Comparing `end` refuses trailing text such as "12x", which from_chars alone would take
        // as 12. An empty value, a plus sign or a number too big for the type shows up in `ec`.
        if (ec != std::errc() || end != value.data() + value.size() || number < 1 || number > 1000000) {
            error = std::string(name) + " must be a number from 1 to 1000000";
            return false;
        }
        config.*field = number;
        return true;
    };
}

bool SetDbTimeout(ServerConfig& config, const std::string& value, std::string& error) {
    double seconds = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // Written as a negated range because from_chars also reads "nan": every comparison with NaN is
    // false, so this form refuses it, while testing for too small or too large would let it pass.
    if (ec != std::errc() || end != value.data() + value.size() || !(seconds >= 0.1 && seconds <= 600)) {
        error = "--db-timeout must be a number of seconds from 0.1 to 600";
        return false;
    }
    // Parts of a millisecond are cut off: 2.5 gives 2500 ms, 0.1234 gives 123 ms.
    config.dbTimeout = std::chrono::milliseconds(static_cast<std::int64_t>(seconds * 1000));
    return true;
}

// Parses straight into the config, so a number out of range is left there when this returns false;
// that does no harm only because Parse then drops the whole config.
bool SetThreads(ServerConfig& config, const std::string& value, std::string& error) {
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), config.threads);
    if (ec != std::errc() || end != value.data() + value.size() || config.threads < 1 || config.threads > 4096) {
        error = "--threads must be a number from 1 to 4096";
        return false;
    }
    return true;
}

// Holds only the options that take a value; the bare flags are handled in Parse before the lookup.
// The setters overwrite, so the last of a repeated option wins. A new option needs its entry here
// and its lines in Usage.
const std::map<std::string, Setter>& Options() {
    static const std::map<std::string, Setter> options = {
        {"--root",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.root = v;
             return true;
         }},
        {"--listen",
         [](ServerConfig& c, const std::string& v, std::string& e) {
             // Parse of the address writes the error text itself; the config changes only when an
             // address came back.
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
        {"--operator-token-file",
         [](ServerConfig& c, const std::string& v, std::string&) {
             c.operatorTokenFile = v;
             return true;
         }},
        {"--max-connections", CountOption(&ServerConfig::maxConnections, "--max-connections")},
        {"--max-connections-per-address",
         CountOption(&ServerConfig::maxConnectionsPerAddress, "--max-connections-per-address")},
        {"--max-devices", CountOption(&ServerConfig::maxDevices, "--max-devices")},
        {"--db-timeout", SetDbTimeout},
    };
    return options;
}

bool Validate(const ServerConfig& config, bool sawListen, std::string& error) {
    // These two commands do not serve, so they need neither a root nor an address to listen on.
    if (config.command == ServerConfig::Command::Reports || config.command == ServerConfig::Command::Name) {
        return true;
    }
    // An empty root counts as missing, so `--root ""` is refused as well.
    if (config.root.empty() || !sawListen) {
        error = "--root and --listen are required (see --help)";
        return false;
    }
    if (config.noToken && config.tokenFile) {
        error = "--no-token and --token-file contradict each other";
        return false;
    }
    // True when exactly one of the two is given; both or none pass.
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

// Gives nullopt with `error` set when the arguments cannot be used. A sub-command counts only as
// the first argument: in `--db x.db reports` the last word is an unknown argument.
std::optional<ServerConfig> ServerConfig::Parse(const std::vector<std::string>& args, std::string& error) {
    ServerConfig config;
    bool sawListen = false;
    std::size_t i = 0;
    if (!args.empty() && args[0] == "reports") {
        config.command = Command::Reports;
        i = 1;
    } else if (!args.empty() && args[0] == "name") {
        // An id that starts with "--" is taken for an option in the wrong place. The name itself
        // may be empty, which is how a name is removed. In `name h1 Hall --db x.db` the option
        // loop starts at index 3, with `--db`.
        if (args.size() < 3 || args[1].empty() || args[1].starts_with("--")) {
            error = "name needs a DEVICE-ID and a NAME";
            return std::nullopt;
        }
        config.command = Command::Name;
        config.deviceId = args[1];
        config.deviceName = args[2];
        i = 3;
    }
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Returns before Validate, so `--help` works without the required options. Arguments after
        // it are not looked at, but a mistake before it has already ended the parsing.
        if (arg == "--help" || arg == "-h") {
            config.command = Command::Help;
            return config;
        }
        if (arg == "--no-token") {
            config.noToken = true;
            continue;
        }
        // Without this branch the option would be refused as an unknown argument, with no hint of
        // the two ways that work.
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
        // The increment takes the value along with its option, so the loop goes on at the next
        // option. On false the setter has filled `error` already.
        if (!option->second(config, args[++i], error)) {
            return std::nullopt;
        }
        // Remembered apart because `listen` is no optional and cannot show whether the option was
        // given.
        sawListen = sawListen || arg == "--listen";
    }
    if (!Validate(config, sawListen, error)) {
        return std::nullopt;
    }
    return config;
}

// Plain text kept by hand: the defaults named here are not read from the config, so a default
// changed there has to be changed here too.
std::string ServerConfig::Usage() {
    return "usage: obl-server --root DIR --listen HOST:PORT [options]\n"
           "       obl-server reports [--db FILE|URL]\n"
           "       obl-server name DEVICE-ID NAME [--db FILE|URL]\n"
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
           "  --threads N            threads for manifests, reports and status pages\n"
           "                         (default: 8)\n"
           "  --operator-token-file FILE\n"
           "                         token of the status pages' browser login (user name\n"
           "                         free, the token as password); default: the bearer token\n"
           "  --max-connections N    open connections at most (default: 1000); when full,\n"
           "                         the idlest connection of the address holding the most\n"
           "                         is closed for a new one\n"
           "  --max-connections-per-address N\n"
           "                         open connections of one client address at most\n"
           "                         (default: 256)\n"
           "  --max-devices N        devices the report store takes (default: 10000)\n"
           "  --no-token             serve without a token on a non-loopback address\n"
           "                         (otherwise refused there)\n"
           "  --db-timeout SECONDS   time limit of each PostgreSQL statement (default: 5)\n"
           "  --help                 this text\n"
           "  --version              the version\n"
           "\n"
           "reports: prints the latest report per device and slot.\n"
           "name: gives a device the name the status page shows (\"\" removes it).\n";
}

}  // namespace obl::server
