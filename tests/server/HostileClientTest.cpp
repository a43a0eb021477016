// What one hostile client can do to the fleet, and what a good headset sees
// at the same time: slow connections from one address, a server full of
// them, device ids of every size, reports for slots no manifest lists, floods
// of new devices and of wrong logins. The hostile client comes from
// 127.0.0.2, the good headset from 127.0.0.1.

#include "tests/server/RawConnection.h"
#include "tests/server/ServerFixture.h"

#include "server/ReportStore.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace obl::server::test {
namespace {

// Another loopback address, so that limits counted per address see two different clients on one
// machine.
constexpr const char* Hostile = "127.0.0.2";
const std::string Token = "fleet-token-0123456789";

// Builds the report through the JSON library, so ids with tabs or other odd characters arrive
// properly escaped and it is the server's own check that judges them. Just a "failed" event
// carries an error text.
std::string Report(const std::string& device, const std::string& experience, int slot, const std::string& event) {
    return nlohmann::json{{"deviceId", device},
                          {"experience", experience},
                          {"slot", slot},
                          {"event", event},
                          {"bytes", 0},
                          {"durationMs", 5},
                          {"error", event == "failed" ? "x" : ""}}
        .dump();
}

// One request on its own connection from `source`; the status code, 0 when
// the connection was refused or cut.
int Send(int port, const char* source, const std::string& method, const std::string& target, const std::string& headers,
         const std::string& body = "") {
    RawConnection connection(port, source);
    // `headers` must be whole lines with their line breaks. Connection: close lets ReadToEnd find
    // the end of the answer, and Content-Length is sent even for an empty body.
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                headers + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (!connection.Connected() || !connection.Send(request)) {
        return 0;
    }
    const std::string answer = connection.ReadToEnd();
    // The status code starts behind the nine characters of "HTTP/1.1 ". An answer that is cut off
    // or empty gives 0, which no case takes for a status.
    return answer.starts_with("HTTP/1.1 ") ? std::atoi(answer.c_str() + 9) : 0;
}

std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token + "\r\n"; }

// Returns a whole header line including the line break; the user name is the fixed "x".
std::string Basic(const std::string& password) {
    // "x:" + password in base64, enough for the few passwords here.
    static constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const std::string text = "x:" + password;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        // Packs three bytes into 24 bits and cuts them into four groups of six: "x:a" is 0x783A61,
        // which gives 30, 3, 41 and 33, or "eDph". The casts keep a byte above 127 from being
        // sign-extended into the other groups.
        const unsigned n = (static_cast<unsigned char>(text[i]) << 16) |
                           (i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) << 8 : 0) |
                           (i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0);
        out += Alphabet[(n >> 18) & 63];
        out += Alphabet[(n >> 12) & 63];
        // Missing bytes were packed as zeros and are marked here: one byte left over gives two
        // equals signs, two bytes give one.
        out += i + 1 < text.size() ? Alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? Alphabet[n & 63] : '=';
    }
    return "Authorization: Basic " + out + "\r\n";
}

// What the hostile client holds open while the good headset syncs.
using Held = std::vector<std::unique_ptr<RawConnection>>;

// One way to misbehave, run through the same test body. `configure` changes the settings before
// the start, `attack` runs before the good headset syncs, and `after` runs once the server has
// stopped.
struct HostileCase {
    const char* name;
    std::function<void(ContentServer::Settings&)> configure;
    /// The attack; what it checks of the server's answers to it.
    std::function<void(RunningServer&, Held&)> attack;
    /// What must show afterwards, in the log or the store.
    std::function<void(RunningServer&, const std::string& log)> after;
};

// Found by GoogleTest through the argument's namespace. Without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// Takes WithParamInterface and not TestWithParam, because ServerTest already brings the
// ::testing::Test base and a second one would be ambiguous.
class HostileClientTest : public ServerTest, public ::testing::WithParamInterface<HostileCase> {
protected:
    void SetUp() override { WriteVideos("oefen", 3); }

    // A headset with the right token fetches its manifest and reports a slot.
    void GoodHeadsetSyncs(RunningServer& server) {
        // The id goes into the header for the manifest and again into the body of the report.
        const std::string auth = Bearer(Token) + "X-Device-Id: good-headset\r\n";
        EXPECT_EQ(Send(server.Port(), nullptr, "GET", "/api/manifest?experience=oefen", auth), 200);
        EXPECT_EQ(Send(server.Port(), nullptr, "POST", "/api/report", auth + "Content-Type: application/json\r\n",
                       Report("good-headset", "oefen", 1, "done")),
                  204);
    }
};

// The order carries the meaning: the sync runs while the connections in `held` are still open, so
// success shows that the good headset gets through during the attack and not merely after it.
TEST_P(HostileClientTest, AGoodHeadsetStillSyncs) {
    auto settings = DefaultSettings();
    settings.token = TokenCheck(Token);
    GetParam().configure(settings);
    auto& server = Start(settings);
    Held held;
    GetParam().attack(server, held);
    GoodHeadsetSyncs(server);
    // Drops the hostile connections before the server is stopped, so the stop doesn't have to deal
    // with them.
    held.clear();
    ReportStore store(server.Db());
    EXPECT_TRUE(Stored(store.Knows("good-headset")));
    // Arguments are evaluated before the call, so the server has stopped and its log is complete
    // when `after` looks at the log or the store.
    GetParam().after(server, server.StopAndLog());
}

// Opens connections that each send a request without its final blank line, so the server keeps
// waiting for the rest. They stay open for as long as `held` keeps them.
void HoldHalfRequests(RunningServer& server, Held& held, int count) {
    for (int i = 0; i < count; ++i) {
        auto connection = std::make_unique<RawConnection>(server.Port(), Hostile);
        ASSERT_TRUE(connection->Connected()) << i;
        // The result is ignored on purpose: past the address's share the server may have closed
        // the connection already, and the send may then fail.
        connection->Send("GET /api/manifest?experience=oefen HTTP/1.1\r\nHost: x\r\n");
        held.push_back(std::move(connection));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileClientTest,
    ::testing::Values(
        HostileCase{"SlowConnectionsFromOneAddressPastItsShare",
                    [](ContentServer::Settings& s) {
                        // The total of 100 is out of reach for 60 connections, so the 40 closed
                        // ones can be put down to the share of 20 alone.
                        s.maxConnections = 100;
                        s.maxConnectionsPerAddress = 20;
                    },
                    [](RunningServer& server, Held& held) {
                        HoldHalfRequests(server, held, 60);
                        // Past its share the address's connections are closed at once.
                        int closed = 0;
                        // The first come hold the share; the rest are closed.
                        for (auto it = held.rbegin(); it != held.rend(); ++it) {
                            // Goes from the newest connection to the oldest. Reading from one that
                            // is still open would have to wait for data that doesn't come, so the
                            // loop meets the 40 closed ones first and stops before it reaches the
                            // 20 that are held.
                            auto& c = *it;
                            bool ended = false;
                            c->Read(1, &ended);
                            closed += ended ? 1 : 0;
                            if (closed >= 40) {
                                break;
                            }
                        }
                        EXPECT_EQ(closed, 40);
                    },
                    [](RunningServer&, const std::string&) {}},
        HostileCase{"ServerFullOfOneAddressesIdleConnections",
                    [](ContentServer::Settings& s) {
                        // Both limits are 30, so the hostile address may fill the server
                        // completely. The good headset's next connection then needs a place, and
                        // one of the 30 has to give way.
                        s.maxConnections = 30;
                        s.maxConnectionsPerAddress = 30;
                    },
                    [](RunningServer& server, Held& held) { HoldHalfRequests(server, held, 30); },
                    [](RunningServer&, const std::string& log) {
                        EXPECT_NE(log.find("server full, closed the idlest connection of 127.0.0.2"), std::string::npos)
                            << log;
                    }},
        HostileCase{"DeviceIdsOfEverySize", [](ContentServer::Settings&) {},
                    [](RunningServer& server, Held&) {
                        const std::string json = Bearer(Token) + "Content-Type: application/json\r\n";
                        // 129 characters are one more than allowed; then come a huge id, an empty
                        // one, one with a control character and one letter outside ASCII, two
                        // bytes in UTF-8.
                        for (const std::string& id : {std::string(129, 'a'), std::string(10000, 'b'), std::string(),
                                                      std::string("tab\there"), std::string("\xC3\xA4")}) {
                            EXPECT_EQ(Send(server.Port(), Hostile, "POST", "/api/report", json,
                                           Report(id, "oefen", 1, "failed")),
                                      400)
                                << id.size();
                        }
                        // The id in the X-Device-Id header is held to the length limit too, even
                        // on a request that stores no report.
                        EXPECT_EQ(Send(server.Port(), Hostile, "GET", "/api/manifest?experience=oefen",
                                       Bearer(Token) + "X-Device-Id: " + std::string(200, 'c') + "\r\n"),
                                  400);
                        // Exactly 128 characters, the longest id that is accepted.
                        EXPECT_EQ(Send(server.Port(), Hostile, "POST", "/api/report", json,
                                       Report(std::string(128, 'd'), "oefen", 1, "done")),
                                  204);
                    },
                    [](RunningServer& server, const std::string&) {
                        // The id of 128 characters and the good headset; none of the refused ids
                        // left a device behind.
                        EXPECT_EQ(Stored(ReportStore(server.Db()).DeviceCount()), 2);
                    }},
        HostileCase{"ReportsForSlotsNoManifestLists", [](ContentServer::Settings&) {},
                    [](RunningServer& server, Held&) {
                        const std::string json = Bearer(Token) + "Content-Type: application/json\r\n";
                        // A slot past the last one, a negative one, zero, and a valid number in an
                        // experience that doesn't exist.
                        for (const auto& [experience, slot] : std::vector<std::pair<std::string, int>>{
                                 {"oefen", 99}, {"oefen", -5}, {"oefen", 0}, {"nirgends", 1}}) {
                            EXPECT_EQ(Send(server.Port(), Hostile, "POST", "/api/report", json,
                                           Report("phantom", experience, slot, "failed")),
                                      422)
                                << experience << " " << slot;
                        }
                    },
                    [](RunningServer& server, const std::string&) {
                        ReportStore store(server.Db());
                        EXPECT_FALSE(Stored(store.Knows("phantom")));
                        // The one report is the good headset's own, sent after the attack.
                        EXPECT_EQ(Stored(store.Count()), 1);
                    }},
        HostileCase{"FloodOfNewDevicesPastTheLimit", [](ContentServer::Settings& s) { s.maxDevices = 5; },
                    [](RunningServer& server, Held&) {
                        const std::string json = Bearer(Token) + "Content-Type: application/json\r\n";
                        // The good headset is known before the flood; four more fit.
                        EXPECT_EQ(Send(server.Port(), nullptr, "POST", "/api/report", json,
                                       Report("good-headset", "oefen", 2, "done")),
                                  204);
                        int stored = 0, refused = 0;
                        // The limit is 5 and the good headset already counts as one. Of 20 new ids
                        // the first four are stored with 204, and the other 16 get 507.
                        for (int i = 0; i < 20; ++i) {
                            const int status = Send(server.Port(), Hostile, "POST", "/api/report", json,
                                                    Report("fake-" + std::to_string(i), "oefen", 1, "failed"));
                            stored += status == 204 ? 1 : 0;
                            refused += status == 507 ? 1 : 0;
                        }
                        EXPECT_EQ(stored, 4);
                        EXPECT_EQ(refused, 16);
                    },
                    [](RunningServer& server, const std::string& log) {
                        // Still at the limit after the good headset's second report: a device that
                        // is already known is not refused when the table is full.
                        EXPECT_EQ(Stored(ReportStore(server.Db()).DeviceCount()), 5);
                        std::size_t lines = 0;
                        // Counts the warning by searching on from one past each hit. Sixteen
                        // refusals must leave a single line, so a flood can't fill the log.
                        for (auto at = log.find("report of a new device refused"); at != std::string::npos;
                             at = log.find("report of a new device refused", at + 1)) {
                            ++lines;
                        }
                        EXPECT_EQ(lines, 1u) << log;
                    }},
        HostileCase{"FloodOfWrongLogins", [](ContentServer::Settings&) {},
                    [](RunningServer& server, Held&) {
                        std::vector<int> statuses;
                        // Twelve different wrong passwords: the first ten are checked and get 401,
                        // the last two are turned away with 429.
                        for (int i = 0; i < 12; ++i) {
                            statuses.push_back(
                                Send(server.Port(), Hostile, "GET", "/status", Basic("guess-" + std::to_string(i))));
                        }
                        EXPECT_EQ(std::count(statuses.begin(), statuses.begin() + 10, 401), 10);
                        EXPECT_EQ(statuses[10], 429);
                        EXPECT_EQ(statuses[11], 429);
                        // Held back without its credentials being looked at, even the right ones.
                        EXPECT_EQ(Send(server.Port(), Hostile, "GET", "/status", Basic(Token)), 429);
                        // Another address logs in as ever.
                        EXPECT_EQ(Send(server.Port(), nullptr, "GET", "/status", Basic(Token)), 200);
                    },
                    [](RunningServer&, const std::string& log) {
                        const std::string line = "logins from 127.0.0.2 refused for the rest of the minute";
                        const auto first = log.find(line);
                        EXPECT_NE(first, std::string::npos) << log;
                        // Three requests were held back, the two last guesses and the one with the
                        // right token, yet the line may appear just once.
                        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
                    }}),
    [](const auto& info) { return std::string(info.param.name); });

// A login window passes: the address may try again.
TEST_F(HostileClientTest, AnAddressHeldBackLogsInAgainOnceItsWindowHasPassed) {
    // Run with TEST_F, so there is no parameter here and GetParam must not be called.
    auto settings = DefaultSettings();
    settings.token = TokenCheck(Token);
    settings.loginFailures = 2;
    // The first three requests must all fall within these 300 ms: two failures use up the
    // allowance, and the third is held back although its token is right. Sleeping for 350 ms then
    // carries the test past the end of the window.
    settings.loginWindow = std::chrono::milliseconds(300);
    auto& server = Start(settings);
    EXPECT_EQ(Send(server.Port(), Hostile, "GET", "/status", Basic("a")), 401);
    EXPECT_EQ(Send(server.Port(), Hostile, "GET", "/status", Basic("b")), 401);
    EXPECT_EQ(Send(server.Port(), Hostile, "GET", "/status", Basic(Token)), 429);
    std::this_thread::sleep_for(std::chrono::milliseconds(350));
    EXPECT_EQ(Send(server.Port(), Hostile, "GET", "/status", Basic(Token)), 200);
}

// Headsets with the wrong key show on the status page, bounded however many
// ids a client makes up, and never reach the database.
TEST_F(HostileClientTest, RefusedHeadsetsAreListedBoundedUnderAFloodOfRandomIds) {
    auto settings = DefaultSettings();
    settings.token = TokenCheck(Token);
    // 200 made-up ids and the one after them compete for 50 places. The newest stay, which are
    // random-151 to random-199 and the last headset.
    settings.maxRefusedIds = 50;
    auto& server = Start(settings);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(Send(server.Port(), Hostile, "GET", "/api/manifest?experience=oefen",
                       Bearer("wrong-token-0123456789") + "X-Device-Id: random-" + std::to_string(i) + "\r\n"),
                  401);
    }
    // The angle brackets in the id would be read as markup if they reached the page unchanged; the
    // check below expects them escaped.
    ASSERT_EQ(Send(server.Port(), nullptr, "GET", "/api/manifest?experience=oefen",
                   Bearer("old-token-0123456789") + "X-Device-Id: <Brille 7>\r\n"),
              401);
    const std::string login = Basic(Token);
    // Basic returns a whole header line, but the client wants just the value. Cutting 15
    // characters removes "Authorization: ", and the 17 taken off the length are those 15 plus the
    // line break.
    const auto page = server.Client()->Get("/status", {{"Authorization", login.substr(15, login.size() - 17)}});
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    // Searches below start from this heading, so that rows of tables further up the page aren't
    // counted.
    const auto section = page->body.find("Zugang verweigert (falscher Zugangsschlüssel)");
    ASSERT_NE(section, std::string::npos) << page->body;
    std::size_t rows = 0;
    for (auto at = page->body.find("<tr><td title=", section); at != std::string::npos;
         at = page->body.find("<tr><td title=", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 50u);
    EXPECT_NE(page->body.find("&lt;Brille 7&gt;</td><td>127.0.0.1</td>", section), std::string::npos) << page->body;
    EXPECT_NE(page->body.find(">random-199<", section), std::string::npos);
    // The brackets around the id make the match exact.
    EXPECT_EQ(page->body.find(">random-0<", section), std::string::npos) << "the oldest gave way";
    ReportStore store(server.Db());
    // The 201 refused requests created no device.
    EXPECT_EQ(Stored(store.DeviceCount()), 0);
}

}  // namespace
}  // namespace obl::server::test
