#pragma once
// Fixture of the transfer, verification and sync-run tests: the content
// fixture's engine, data folder, log and downloader, plus a real content
// server on loopback, a simulated Android bridge, and helpers that build
// slots, lay down a local stock and run frames while the network works.
//
// The HTTP worker runs in real time while the engine's clock is manual, so
// Pump sleeps a moment of real time per frame; waits of the code under test
// (retries, idle watch, stall limit) still pass in manual time.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "content/LocalManifest.h"
#include "content/VideoDownloader.h"
#include "engine/Slider.h"
#include "engine/Text.h"
#include "platform/android/SimulatedBridge.h"
#include "protocol/Sha256.h"
#include "protocol/VideoManifest.h"
#include "tests/content/ContentFixture.h"
#include "tests/content/VideoDownloaderSeam.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TestHttpServer.h"

namespace obl::test {

/// Lower-case hex SHA-256 of `data`.
inline std::string Sha256Hex(std::string_view data) { return Sha256::OfText(data).value(); }

/// `n` bytes of a pattern that differs per `seed`.
inline std::string Bytes(std::size_t n, char seed = 'a') {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>(seed + static_cast<char>(i % 23));
    }
    return s;
}

/// Threads of this process named `name` right now.
inline int WorkerCount(std::string_view name) {
    int n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string readBack;
        std::getline(comm, readBack);
        if (readBack == name) {
            ++n;
        }
    }
    return n;
}
inline int HashWorkerCount() { return WorkerCount("VideoHash"); }

/// Waits (bounded) until no worker named `name` is left, so that none
/// outlives the test that started it.
inline bool WaitForWorkers(std::string_view name, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (WorkerCount(name) > 0) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}
inline bool WaitForHashWorkers(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    return WaitForWorkers("VideoHash", limit);
}

/// What a transfer report must say; its measured duration is bounded apart.
struct ExpectedReport {
    std::string experience;
    std::int32_t slot = 0;
    std::string event;
    std::int64_t bytes = 0;
    std::string error;
    std::string cause{};
};

class SyncTest : public ContentTest {
protected:
    using Access = VideoDownloaderSeam;
    using Slot = VideoManifest::Slot;

    SyncTest() {
        downloader->baseUrl = server.BaseUrl() + "/";
        downloader->apiToken = "token-123";
        server.ServeStatus("/api/report", 200);
        auto& feedback = AddAudioSource("Feedback");
        downloader->feedbackAudioSource = feedback;
        downloader->fehlerClip = Clip("Fehler", 0.05f);
        downloader->erfolgsClip = Clip("Erfolg", 0.05f);
    }
    // A manifest save still running would write into the data folder the
    // fixture is about to remove.
    ~SyncTest() override {
        EXPECT_TRUE(WaitForHashWorkers());
        EXPECT_TRUE(WaitForWorkers("Merkdatei"));
        EXPECT_TRUE(WaitForWorkers("Sichern"));
        EXPECT_TRUE(WaitForWorkers("Ausgang"));
    }

    // --- content on the server and on the device -------------------------------------
    /// A slot whose file the server serves at "/videos/<fileName>".
    Slot Video(int slot, const std::string& fileName, const std::string& content, const std::string& label = {},
               TestHttpServer::RangeMode mode = TestHttpServer::RangeMode::Honour) {
        server.ServeBytes("/videos/" + fileName, content, mode);
        return Slot{slot,
                    label,
                    server.Url("/videos/" + fileName),
                    fileName,
                    static_cast<std::int64_t>(content.size()),
                    Sha256Hex(content)};
    }
    void ServeManifest(const std::vector<Slot>& slots) {
        VideoManifest m;
        m.slots = slots;
        server.ServeBytes("/api/manifest", m.ToJson());
    }
    std::filesystem::path Folder(const std::string& id) const { return data / "Videos" / id; }
    /// Lays `slot`'s file down in the experience folder and records it.
    void Install(const std::string& id, const Slot& slot, const std::string& content) {
        TempDir::Write(Folder(id) / slot.fileName, content);
        LocalManifest m = LocalManifest::Load(ManifestPath(id));
        m.Set(slot.slot, slot.sha256, slot.fileName);
        ASSERT_EQ(test::Failure(m.Save(ManifestPath(id))), std::nullopt);
    }
    std::string ManifestPath(const std::string& id) const { return (Folder(id) / "manifest.local.json").string(); }

    // --- running ----------------------------------------------------------------------
    /// Steps frames of `dt`, sleeping a little real time each, until `done`
    /// holds or the bound is reached; also records status text changes.
    bool Pump(const std::function<bool()>& done, double dt = 0.02, int maxFrames = 50000) {
        for (int i = 0; i < maxFrames && !done(); ++i) {
            Step(dt);
            Observe();
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return done();
    }
    /// Records the status line and the error/success sound starts of this frame.
    void Observe() {
        if (Text* t = downloader->StatusText(); t && (statusHistory.empty() || statusHistory.back().text != t->text)) {
            statusHistory.push_back({clock().Now(), t->text});
        }
        AudioSource* feedback = downloader->feedbackAudioSource.Get();
        const bool plays = feedback && feedback->isPlaying();
        if (plays && !_playedLast) {
            soundStarts.push_back(clock().Now());
        }
        _playedLast = plays;
        if (Text* t = downloader->OverallText(); t && (overallHistory.empty() || overallHistory.back() != t->text)) {
            overallHistory.push_back(t->text);
        }
        const auto requests = server.Requests();
        for (std::size_t i = _requestsSeen; i < requests.size(); ++i) {
            requestTimes[requests[i].path].push_back(clock().Now());
        }
        _requestsSeen = requests.size();
    }

    /// Starts a sync run for `id`; `verdict` gets its result.
    RoutineHandle Start(const std::string& id) {
        verdict.reset();
        RoutineHandle h = downloader->StartRoutine(downloader->EnsureVideosExist(id, [this](bool v) {
            EXPECT_FALSE(verdict.has_value()) << "onComplete called twice";
            verdict = v;
        }));
        Observe();
        return h;
    }
    /// Runs a whole sync run; returns its verdict (none if it never came).
    std::optional<bool> Sync(const std::string& id, double dt = 0.02) {
        RoutineHandle h = Start(id);
        EXPECT_TRUE(Pump([&] { return !h.IsRunning(); }, dt)) << "sync run did not end";
        return verdict;
    }

    /// Runs a routine of the downloader to its end.
    void RunToEnd(Routine r, double dt = 0.02) {
        RoutineHandle h = downloader->StartRoutine(std::move(r));
        Observe();
        EXPECT_TRUE(Pump([&] { return !h.IsRunning(); }, dt)) << "routine did not end";
    }

    std::string Status() const {
        Text* t = downloader->StatusText();
        return t ? t->text : std::string("(kein Panel)");
    }
    std::vector<std::string> StatusTexts() const {
        std::vector<std::string> out;
        for (const auto& s : statusHistory) {
            out.push_back(s.text);
        }
        return out;
    }
    /// The JSON bodies of the reports received, in order.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const auto& r : server.RequestsTo("/api/report")) {
            out.push_back(r.body);
        }
        return out;
    }

    /// Expects the `index`-th report the server received (0-based) to be this
    /// device's report `want`, with a duration of 0 to `atMostMs`.
    void ExpectReport(std::size_t index, const ExpectedReport& want,
                      std::int64_t atMostMs = std::numeric_limits<std::int64_t>::max()) const {
        const auto reports = server.RequestsTo("/api/report");
        ASSERT_LT(index, reports.size()) << "report " << index << " never came";
        SCOPED_TRACE("report " + std::to_string(index) + ": " + reports[index].body);
        const auto body = nlohmann::json::parse(reports[index].body, nullptr, false);
        ASSERT_TRUE(body.is_object());
        const auto field = [&body](const char* key) { return body.value(key, nlohmann::json()); };
        EXPECT_EQ(field("deviceId"), downloader->DeviceId());
        EXPECT_EQ(field("experience"), want.experience);
        EXPECT_EQ(field("slot"), want.slot);
        EXPECT_EQ(field("event"), want.event);
        EXPECT_EQ(field("bytes"), want.bytes);
        EXPECT_EQ(field("error"), want.error);
        EXPECT_EQ(field("cause"), want.cause);
        const nlohmann::json dauer = field("durationMs");
        ASSERT_TRUE(dauer.is_number_integer()) << dauer;
        EXPECT_GE(dauer.get<std::int64_t>(), 0);
        EXPECT_LE(dauer.get<std::int64_t>(), atMostMs);
    }

    struct StatusChange {
        double seekTime;
        std::string text;
    };

    TestHttpServer server;
    android::SimulatedBridge bridge;
    android::ScopedBridge bridgeScope{bridge};
    std::optional<bool> verdict;
    std::vector<StatusChange> statusHistory;
    std::vector<double> soundStarts;
    std::vector<std::string> overallHistory;
    /// Per path, the manual time of the frame in which each request was first
    /// seen at the server.
    std::map<std::string, std::vector<double>> requestTimes;

private:
    bool _playedLast = false;
    std::size_t _requestsSeen = 0;
};

}  // namespace obl::test
