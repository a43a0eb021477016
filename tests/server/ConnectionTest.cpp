// What the HTTP layer holds under many, slow or hostile connections, and how
// bodies and shutdown behave at their edges. Raw sockets show exactly what a
// client sees on the wire.

#include "tests/server/RawConnection.h"
#include "tests/server/ServerFixture.h"

#include "server/Statement.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace obl::server::test {
namespace {

struct RawResponse {
    int status = 0;
    std::string headers;
    std::string body;
    std::optional<std::size_t> contentLength;
};

// Splits raw wire text at the first blank line and gives nothing when that line is missing or the
// text doesn't start with an HTTP/1.1 status line. The body is whatever followed, so it can be
// shorter or longer than Content-Length says; callers compare the two themselves.
std::optional<RawResponse> ParseResponse(const std::string& text) {
    const auto end = text.find("\r\n\r\n");
    if (end == std::string::npos || !text.starts_with("HTTP/1.1 ")) {
        return std::nullopt;
    }
    RawResponse response;
    // The prefix "HTTP/1.1 " is nine characters long, so the code starts at offset 9, and atoi
    // stops at the space after it.
    response.status = std::atoi(text.c_str() + 9);
    // Keeps the line break of the last header. A search for a whole line such as "Content-Range:
    // bytes 0-0/1\r\n" then also matches when that header comes last.
    response.headers = text.substr(0, end + 2);
    response.body = text.substr(end + 4);
    const auto length = response.headers.find("Content-Length: ");
    if (length != std::string::npos) {
        // 16 is the length of "Content-Length: ". Without the header the optional stays empty,
        // which differs from a length of 0.
        response.contentLength = std::stoull(response.headers.substr(length + 16));
    }
    return response;
}

// Reads one whole answer (headers and Content-Length bytes of body).
std::optional<RawResponse> ReadResponse(RawConnection& connection) {
    std::string text;
    for (;;) {
        bool closed = false;
        // One byte at a time, so that reading stops right behind the blank line. A larger read
        // could swallow part of the body, and the counted read below would then wait for bytes
        // already taken.
        const std::string piece = connection.Read(1, &closed);
        if (piece.empty()) {
            return std::nullopt;
        }
        text += piece;
        if (text.ends_with("\r\n\r\n")) {
            break;
        }
    }
    auto response = ParseResponse(text);
    // The text holds headers alone at this point, so the parsed body is empty and is filled here
    // with exactly the announced number of bytes. The connection is left at the start of the next
    // answer, which lets a test reuse it.
    if (response && response->contentLength) {
        response->body = connection.Read(*response->contentLength);
    }
    return response;
}

// `extra` must consist of whole header lines, each with its own line break, because the blank line
// that ends the request is added directly behind it.
std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// 8 MiB, 128 times the 64 KiB that two cases below read before they replace the file or stop the
// server.
constexpr std::size_t BigSize = 8 << 20;

// Gives each case one experience with three sizes of file: 8 MiB, a single byte and nothing at
// all.
class ConnectionTest : public ServerTest {
protected:
    void SetUp() override {
        _big = Pattern(BigSize);
        WriteFile(Root() / "oefen" / "big.mp4", _big);
        WriteFile(Root() / "oefen" / "one.mp4", "x");
        WriteFile(Root() / "oefen" / "empty.mp4", "");
    }

    // The exact content of big.mp4, kept in memory to compare received bodies with.
    std::string _big;
};

TEST_F(ConnectionTest, ManifestIsAnsweredWhileHundredsOfConnectionsAreHeld) {
    // All from one address here; what one address may hold is its own case.
    auto settings = DefaultSettings();
    // Well above the 300 connections held below plus the one that asks for the manifest, so the
    // limit per address plays no part here.
    settings.maxConnectionsPerAddress = 1000;
    auto& server = Start(settings);
    std::vector<std::unique_ptr<RawConnection>> held;
    for (int i = 0; i < 300; ++i) {
        auto connection = std::make_unique<RawConnection>(server.Port());
        ASSERT_TRUE(connection->Connected()) << i;
        // The remainder splits the 300 connections into three groups of 100: those with remainder
        // 0 send nothing, the others stop in the middle of a request or of an answer.
        if (i % 3 == 1) {
            // Half a request, the rest never comes.
            ASSERT_TRUE(connection->Send("GET /api/manifest?experience=oefen HTTP/1.1\r\nHost: x\r\n"));
        } else if (i % 3 == 2) {
            // A download whose reader has stalled.
            ASSERT_TRUE(connection->Send(Get("/files/oefen/big.mp4")));
        }
        // Moved into the vector so that the connection outlives this turn of the loop and is still
        // open when the manifest is requested.
        held.push_back(std::move(connection));
    }
    const auto res = server.Client()->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_NE(res->body.find("big.mp4"), std::string::npos);
}

// More waiting answers than workers: each connection's thread waits for its
// turn, and every answer reaches its own client.
TEST_F(ConnectionTest, ManifestsAndReportsOfManyClientsAtOnceAreAllAnswered) {
    auto settings = DefaultSettings();
    // Two threads against 24 clients, with one more connection that has asked for the big file and
    // doesn't read it.
    settings.threads = 2;
    auto& server = Start(settings);
    RawConnection stalled(server.Port());
    ASSERT_TRUE(stalled.Send(Get("/files/oefen/big.mp4")));
    constexpr int Clients = 24;
    // Each thread writes its own element, so no lock is needed. This relies on the element type
    // being int: neighbours in a vector<bool> share memory and would race.
    std::vector<int> manifestStatus(Clients), reportStatus(Clients);
    std::vector<std::thread> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.emplace_back([&, i] {
            auto client = server.Client();
            const auto manifest = client->Get("/api/manifest?experience=oefen");
            // The status counts only when the body lists one.mp4. A failed request or a wrong body
            // leaves 0, which shows up in the comparison after the join.
            manifestStatus[i] = manifest && manifest->body.find("one.mp4") != std::string::npos ? manifest->status : 0;
            const std::string report =
                R"({"deviceId":"dev-)" + std::to_string(i) +
                R"(","experience":"oefen","slot":1,"event":"done","bytes":1,"durationMs":5,"error":""})";
            const auto stored = client->Post("/api/report", report, "application/json");
            reportStatus[i] = stored ? stored->status : 0;
        });
    }
    for (auto& client : clients) {
        client.join();
    }
    EXPECT_EQ(manifestStatus, std::vector<int>(Clients, 200));
    EXPECT_EQ(reportStatus, std::vector<int>(Clients, 204));
    // The server is still running, so the lock is taken before the test uses the shared database
    // directly.
    auto lock = server.Db().Lock();
    // Each client reports under its own id, dev-0 to dev-23. Counting distinct ids shows that each
    // report was stored under its sender's id; 24 rows of one device would give 1.
    auto rows = server.Db().Prepare("SELECT COUNT(DISTINCT device_id) FROM reports");
    ASSERT_TRUE(rows) << rows.error().message;
    ASSERT_TRUE(rows->Step().value());
    EXPECT_EQ(rows->ColumnInt64(0), Clients);
}

TEST_F(ConnectionTest, ClientSendingItsRequestByteByByteIsCutOff) {
    auto settings = DefaultSettings();
    // The request below has over 2000 bytes and goes out at 5 ms a byte, which takes more than ten
    // seconds. With 200 ms allowed, about 40 bytes are sent before the deadline.
    settings.requestDeadline = std::chrono::milliseconds(200);
    auto& server = Start(settings);
    RawConnection slow(server.Port());
    ASSERT_TRUE(slow.Connected());
    const std::string request = Get("/api/manifest?experience=oefen", std::string(2000, 'X') + ": y\r\n");
    std::size_t sent = 0;
    for (; sent < request.size(); ++sent) {
        // A send can still succeed shortly after the server has closed its end, because the kernel
        // accepts the byte first. The exact count is therefore not checked, just that the request
        // was not sent to its end.
        if (!slow.Send(request.substr(sent, 1))) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    bool closed = false;
    const std::string answer = slow.ReadToEnd(&closed);
    EXPECT_LT(sent, request.size()) << "the whole slow request was accepted";
    EXPECT_TRUE(closed);
    // The answer may be empty or an error; what must not appear is a success for a request that
    // never became complete.
    EXPECT_EQ(answer.find("200 OK"), std::string::npos) << answer;
    EXPECT_EQ(server.Server().SlowClientsCut(), 1u);
    // A client that sends on time is unaffected.
    const auto res = server.Client()->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(ConnectionTest, FloodOfHeaderLinesIsRefused) {
    auto& server = Start();
    RawConnection flood(server.Port());
    ASSERT_TRUE(flood.Connected());
    flood.Send("GET /api/manifest?experience=oefen HTTP/1.1\r\nHost: x\r\n");
    // Each line has 112 bytes: 10 for the name, 100 of filler and 2 for the line break.
    const std::string line = "X-Filler: " + std::string(100, 'f') + "\r\n";
    std::size_t sent = 0;
    // The 64 MiB cap ends the loop even if the server keeps reading; otherwise it ends with the
    // first send that fails.
    while (sent < (std::size_t{64} << 20) && flood.Send(line)) {
        sent += line.size();
        // True once per MiB, on the line that crosses the boundary. After 9362 lines `sent` is
        // 1,048,544; the next makes it 1,048,656, whose remainder of 80 is below 112.
        if (sent % (std::size_t{1} << 20) < line.size()) {
            // Give the server a chance to answer before the kernel buffers fill.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_LT(sent, std::size_t{64} << 20) << "the server kept reading header lines";
    const auto answer = ParseResponse(flood.ReadToEnd());
    // An answer is optional: closing a socket with unread input can reset the connection and
    // discard what was sent before. If one does arrive whole, it must be an error.
    if (answer) {
        EXPECT_GE(answer->status, 400);
    }
    const auto res = server.Client()->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

TEST_F(ConnectionTest, SecondServerOnTheSamePortIsRefused) {
    auto& first = Start();
    auto settings = DefaultSettings();
    settings.listen.port = first.Port();
    // The second server gets a database of its own, so the port is the one thing the two have in
    // common.
    const auto db = OpenDatabase(_temp.Path() / "second.db");
    std::ostringstream logText;
    AccessLog log(logText);
    auto second = ContentServer::Create(settings, *db, log);
    ASSERT_TRUE(second) << second.error();
    // Creating the server succeeds even though the port is taken; the conflict shows up at Bind.
    const auto bound = (*second)->Bind();
    ASSERT_FALSE(bound) << "second server bound a port in use";
    EXPECT_NE(bound.error().find("address in use"), std::string::npos) << bound.error();
    const auto res = first.Client()->Get("/api/manifest?experience=oefen");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// One request and its expected answer. An empty `range` sends no Range header, and an empty
// `contentRange` leaves that header unchecked.
struct EdgeCase {
    std::string file;
    std::string range;
    int status;
    std::string body;
    std::string contentRange;
};

TEST_F(ConnectionTest, BodiesAtTheirEdges) {
    auto& server = Start();
    const std::string last = std::to_string(BigSize - 1);
    // Byte positions count from 0 and include the end. In the one-byte file both 0-0 and -1 (the
    // last byte) give that byte, while 1- starts behind the end and gets 416 with the size. An
    // empty file has no byte 0, so 0-0 fails there too. 9-3 runs backwards, which makes the header
    // invalid: it is ignored and the whole file comes with 200.
    const std::vector<EdgeCase> cases = {
        {"empty.mp4", "", 200, "", ""},
        {"empty.mp4", "bytes=0-0", 416, "", "bytes */0"},
        {"one.mp4", "", 200, "x", ""},
        {"one.mp4", "bytes=0-0", 206, "x", "bytes 0-0/1"},
        {"one.mp4", "bytes=-1", 206, "x", "bytes 0-0/1"},
        {"one.mp4", "bytes=1-", 416, "", "bytes */1"},
        {"big.mp4", "bytes=0-" + last, 206, _big, "bytes 0-" + last + "/" + std::to_string(BigSize)},
        {"big.mp4", "bytes=" + last + "-" + last, 206, _big.substr(BigSize - 1),
         "bytes " + last + "-" + last + "/" + std::to_string(BigSize)},
        {"big.mp4", "bytes=9-3", 200, _big, ""},
    };
    for (const auto& c : cases) {
        RawConnection connection(server.Port());
        // Connection: close makes the end of the stream mark the end of the answer, which
        // ReadToEnd depends on. The parentheses are needed because + binds tighter than the
        // conditional.
        const std::string extra = (c.range.empty() ? "" : "Range: " + c.range + "\r\n") + "Connection: close\r\n";
        ASSERT_TRUE(connection.Send(Get("/files/oefen/" + c.file, extra)));
        const auto response = ParseResponse(connection.ReadToEnd());
        ASSERT_TRUE(response) << c.file << " " << c.range;
        EXPECT_EQ(response->status, c.status) << c.file << " " << c.range;
        // Compares an optional with a number, so a missing header fails even where the expected
        // length is 0.
        EXPECT_EQ(response->contentLength, c.body.size()) << c.file << " " << c.range;
        // Compared inside EXPECT_TRUE so that a mismatch prints the size and not up to 8 MiB of
        // content.
        EXPECT_TRUE(response->body == c.body) << c.file << " " << c.range << ": " << response->body.size() << " bytes";
        if (!c.contentRange.empty()) {
            EXPECT_NE(response->headers.find("Content-Range: " + c.contentRange + "\r\n"), std::string::npos)
                << response->headers;
        }
    }
}

TEST_F(ConnectionTest, FileReplacedWhileServedGoesOutWholeInTheStartingVersion) {
    auto& server = Start();
    RawConnection connection(server.Port());
    ASSERT_TRUE(connection.Send(Get("/files/oefen/big.mp4", "Connection: close\r\n")));
    // Waits for the first part of the answer, so the file has been opened and is being sent when
    // it gets replaced.
    std::string received = connection.Read(64 * 1024);
    // Half the size and different bytes, so a mixture of the two versions would show in the length
    // or in the content.
    const std::string newer(BigSize / 2, 'n');
    WriteFile(Root() / "oefen" / ".big.mp4.new", newer);
    // A rename within one folder swaps the name in a single step. A reader that has the old file
    // open keeps its content, whereas writing into big.mp4 itself would change the bytes under the
    // running download.
    std::filesystem::rename(Root() / "oefen" / ".big.mp4.new", Root() / "oefen" / "big.mp4");
    received += connection.ReadToEnd();
    const auto response = ParseResponse(received);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_EQ(response->body.size(), BigSize);
    EXPECT_TRUE(response->body == _big);
    // The next request sees the new version.
    const auto res = server.Client()->Get("/files/oefen/big.mp4");
    ASSERT_TRUE(res);
    EXPECT_TRUE(res->body == newer);
}

TEST_F(ConnectionTest, RequestsDuringShutdownAreCompletedOrRefused) {
    auto settings = DefaultSettings();
    // Ample time for the running 8 MiB download, so that the drain timeout is not what ends it.
    settings.drainTimeout = std::chrono::seconds(30);
    auto& server = Start(settings);
    RawConnection running(server.Port());
    RawConnection idle(server.Port());
    ASSERT_TRUE(running.Send(Get("/files/oefen/big.mp4")));
    std::string received = running.Read(64 * 1024);
    ASSERT_TRUE(idle.Send(Get("/api/manifest?experience=oefen")));
    // Reads exactly one answer and leaves the connection open. It is then idle between two
    // requests when the server stops, and no leftover bytes can be mistaken for a later answer.
    const auto manifest = ReadResponse(idle);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->status, 200);

    server.Server().Stop();
    // Asks for the rest of the body plus an allowance of 4096 bytes for the headers, whose size
    // isn't known beforehand. With 65,536 bytes already received that is 8,327,168.
    received += running.Read(BigSize + 4096 - received.size());
    const auto response = ParseResponse(received);
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    EXPECT_TRUE(response->body == _big) << response->body.size() << " of " << BigSize;

    // Whatever else arrives now is answered whole or not taken at all.
    const auto completeOrRefused = [](RawConnection& connection, const std::string& request) {
        // Refused outright: no connection came about or the request couldn't be sent.
        if (!connection.Connected() || !connection.Send(request)) {
            return true;
        }
        bool closed = false;
        const std::string text = connection.ReadToEnd(&closed);
        if (text.empty()) {
            // Silence counts as a refusal only if the connection was really closed; one left open
            // without an answer fails the case.
            return closed;
        }
        const auto answer = ParseResponse(text);
        // A whole answer has a closed connection, readable headers and a body of the announced
        // length. A missing Content-Length compares unequal and fails.
        return closed && answer && answer->contentLength == answer->body.size();
    };
    RawConnection late(server.Port());
    EXPECT_TRUE(completeOrRefused(late, Get("/api/manifest?experience=oefen")));
    EXPECT_TRUE(completeOrRefused(idle, Get("/files/oefen/one.mp4")));
    server.StopAndLog();
}

TEST_F(ConnectionTest, ServesFileBodiesOverTls) {
    auto settings = TlsSettings();
    // The settings are absent when the openssl command is, and the case is then skipped instead of
    // failing.
    if (!settings) {
        GTEST_SKIP() << "openssl command not available";
    }
    auto& server = Start(*settings);
    httplib::SSLClient client("127.0.0.1", server.Port());
    // The client takes whatever certificate it is shown, so this case says nothing about
    // certificate checks.
    client.enable_server_certificate_verification(false);
    const auto whole = client.Get("/files/oefen/big.mp4");
    ASSERT_TRUE(whole) << httplib::to_string(whole.error());
    EXPECT_EQ(whole->status, 200);
    EXPECT_TRUE(whole->body == _big) << whole->body.size();
    // An open range from byte 1000 to the end, 8,387,608 bytes, so a body starting at an offset is
    // covered over TLS as well.
    const auto part = client.Get("/files/oefen/big.mp4", {{"Range", "bytes=1000-"}});
    ASSERT_TRUE(part);
    EXPECT_EQ(part->status, 206);
    EXPECT_TRUE(part->body == _big.substr(1000));
}

}  // namespace
}  // namespace obl::server::test
