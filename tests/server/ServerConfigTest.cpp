/*
 * Feeds argument lists to `ServerConfig::Parse` and checks both outcomes: a config whose fields
 * hold the parsed values, or a false result with the reason written to `error`. Two tests cover
 * accepted lines, one with almost every option set and one with the defaults and the other
 * commands. A parameterised test covers the refused lines, each paired with a fragment its reason
 * must contain. No server is started and no named file is created, so only the parsing is
 * exercised.
 */
#include "server/ServerConfig.h"

#include <gtest/gtest.h>

namespace obl::server {
namespace {

using Args = std::vector<std::string>;

TEST(ServerConfig, ReadsAFullServeCommandLine) {
    std::string error;
    // The listen address is not a loopback one, so the line needs the certificate and key pair to
    // be accepted; the reject table below shows the same kind of address refused without it.
    const auto config = ServerConfig::Parse({"--root",
                                             "/srv/obl",
                                             "--listen",
                                             "0.0.0.0:443",
                                             "--public-url",
                                             "https://obl.example/",
                                             "--files-base-url",
                                             "https://cdn.example/v//",
                                             "--db",
                                             "/var/lib/obl.db",
                                             "--token-file",
                                             "/etc/obl/token",
                                             "--tls-cert",
                                             "c.pem",
                                             "--tls-key",
                                             "k.pem",
                                             "--threads",
                                             "100",
                                             "--max-connections-per-address",
                                             "64",
                                             "--max-devices",
                                             "500"},
                                            error);
    // An assertion rather than an expectation, because the lines below dereference `config`; the
    // streamed `error` then tells why parsing failed.
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->command, ServerConfig::Command::Serve);
    EXPECT_EQ(config->root, "/srv/obl");
    EXPECT_EQ(config->listen.port, 443);
    EXPECT_EQ(config->publicUrl, "https://obl.example");
    EXPECT_EQ(config->filesBaseUrl, "https://cdn.example/v");
    EXPECT_EQ(config->db, "/var/lib/obl.db");
    EXPECT_EQ(config->tokenFile, "/etc/obl/token");
    EXPECT_TRUE(config->UsesTls());
    EXPECT_EQ(config->threads, 100);
    EXPECT_EQ(config->maxConnectionsPerAddress, 64u);
    EXPECT_EQ(config->maxDevices, 500);
    EXPECT_FALSE(config->noToken);
}

TEST(ServerConfig, DefaultsAndSubcommands) {
    std::string error;
    // The two options that serving requires, on a loopback address so that plain HTTP is allowed.
    // What is checked after this line are defaults, so a changed default must be changed here too.
    const auto plain = ServerConfig::Parse({"--root", "r", "--listen", "127.0.0.1:8080"}, error);
    ASSERT_TRUE(plain) << error;
    EXPECT_EQ(plain->db, "obl-server.db");
    EXPECT_FALSE(plain->publicUrl);
    EXPECT_FALSE(plain->UsesTls());
    EXPECT_EQ(plain->maxConnectionsPerAddress, 256u);
    EXPECT_EQ(plain->maxDevices, 10000);
    const auto open = ServerConfig::Parse(
        {"--root", "r", "--listen", "0.0.0.0:443", "--tls-cert", "c", "--tls-key", "k", "--no-token"}, error);
    ASSERT_TRUE(open) << error;
    EXPECT_TRUE(open->noToken);

    // A subcommand comes first in the list and lifts the need for `--root` and `--listen`, without
    // which a serve line is refused.
    const auto reports = ServerConfig::Parse({"reports", "--db", "x.db"}, error);
    ASSERT_TRUE(reports) << error;
    EXPECT_EQ(reports->command, ServerConfig::Command::Reports);
    EXPECT_EQ(reports->db, "x.db");

    const auto help = ServerConfig::Parse({"--help"}, error);
    ASSERT_TRUE(help);
    EXPECT_EQ(help->command, ServerConfig::Command::Help);
    EXPECT_NE(ServerConfig::Usage().find("--files-base-url"), std::string::npos);
}

// One refused command line and a piece of the expected reason. Matching a piece leaves the rest of
// the wording free to change.
struct RejectCase {
    Args args;
    const char* reasonPart;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// `RejectCase`. Without it a failing case would be shown as raw bytes instead of its command line.
void PrintTo(const RejectCase& c, std::ostream* os) {
    for (const auto& arg : c.args) {
        *os << arg << ' ';
    }
}

class ServerConfigRejects : public ::testing::TestWithParam<RejectCase> {};

// `error` starts empty for each case, so the fragment can only come from this call to `Parse`.
TEST_P(ServerConfigRejects, WithAOneLineReason) {
    std::string error;
    EXPECT_FALSE(ServerConfig::Parse(GetParam().args, error));
    EXPECT_NE(error.find(GetParam().reasonPart), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    All, ServerConfigRejects,
    ::testing::Values(RejectCase{{"--root", "r", "--listen", "0.0.0.0:8080"}, "plain HTTP only on a loopback"},
                      RejectCase{{"--root", "r", "--listen", "192.168.0.2:80"}, "plain HTTP only on a loopback"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--token", "secret"}, "OBL_API_TOKEN"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--tls-cert", "c"}, "go together"},
                      RejectCase{{"--root", "r"}, "required"}, RejectCase{{"--listen", "127.0.0.1:1"}, "required"},
                      RejectCase{{"--root", "r", "--listen"}, "needs a value"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--frobnicate"}, "unknown argument"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--public-url", "ftp://x"}, "http://"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--threads", "0"}, "--threads"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--max-devices", "0"}, "--max-devices"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--max-connections-per-address", "x"},
                                 "--max-connections-per-address"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:1", "--no-token", "--token-file", "t"},
                                 "contradict"},
                      RejectCase{{"--root", "r", "--listen", "127.0.0.1:x"}, "port"}));

}  // namespace
}  // namespace obl::server
