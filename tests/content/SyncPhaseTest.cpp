// The run's phase as hosts read it (VideoDownloader::Phase): in order, in
// step with what the panel shows, and Done however the run ends.

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/content/SyncFixture.h"

namespace obl {
namespace {

using Phase = VideoDownloader::SyncPhase;

struct PhaseCase {
    const char* name;
    /// Sets up the server and the device before the run.
    void (*arrange)(test::SyncTest& t);
    const char* experience;
    /// The phases between Idle and Done, in order, but for Verifying: that
    /// one is expected exactly when the panel showed a check, right after
    /// Transferring.
    std::vector<Phase> phases;

    friend void PrintTo(const PhaseCase& c, std::ostream* os) { *os << c.name; }
};

class SyncPhaseTest : public test::SyncTest, public ::testing::WithParamInterface<PhaseCase> {
public:
    // The table's set-ups reach the fixture through these.
    using SyncTest::Video;
    test::TestHttpServer& Server() { return server; }

    /// Any request to `path` is answered `status` with `body` only after a
    /// pause of many frames: a phase that waits for the server is then seen
    /// by the frame-by-frame record however fast loopback answers.
    void AnswerSlowly(const std::string& path, int status, std::string body = {}) {
        server.On("*", path, [status, body = std::move(body)](const httplib::Request&, httplib::Response& res) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            res.status = status;
            res.set_content(body, "application/json");
        });
    }
    void ServeManifestSlowly(const std::vector<Slot>& slots) {
        VideoManifest m;
        m.slots = slots;
        AnswerSlowly("/api/manifest", 200, m.ToJson());
        AnswerSlowly("/api/report", 200);
    }

protected:
    /// One entry per change of phase, from before the run to its end; the
    /// panel's status text is checked against the phase in every frame.
    std::vector<Phase> RunAndRecordPhases(const std::string& experience) {
        std::vector<Phase> seen{downloader->Phase()};
        const auto record = [&] {
            if (downloader->Phase() != seen.back()) {
                seen.push_back(downloader->Phase());
            }
            const std::string status = Status();
            if (status.starts_with("Prüfe Video ")) {
                _checkShown = true;
                EXPECT_EQ(downloader->Phase(), Phase::Verifying) << status;
            }
            if (status == "Prüfe Videostand...") {
                EXPECT_EQ(downloader->Phase(), Phase::Manifest);
            }
        };
        RoutineHandle run = Start(experience);
        record();
        EXPECT_TRUE(Pump([&] {
            record();
            return !run.IsRunning();
        }));
        record();
        return seen;
    }
    bool CheckShown() const { return _checkShown; }

private:
    bool _checkShown = false;
};

TEST_P(SyncPhaseTest, ThePhaseFollowsTheRunInOrderAndEndsDone) {
    GetParam().arrange(*this);
    const std::vector<Phase> seen = RunAndRecordPhases(GetParam().experience);

    std::vector<Phase> expected{Phase::Idle};
    for (const Phase p : GetParam().phases) {
        expected.push_back(p);
        if (p == Phase::Transferring && CheckShown()) {
            expected.push_back(Phase::Verifying);
        }
    }
    expected.push_back(Phase::Done);
    EXPECT_EQ(seen, expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, SyncPhaseTest,
                         ::testing::Values(PhaseCase{"OneVideoToLoad",
                                                     [](test::SyncTest& t) {
                                                         auto& self = static_cast<SyncPhaseTest&>(t);
                                                         self.ServeManifestSlowly(
                                                             {self.Video(1, "a.mp4", test::Bytes(8 << 20))});
                                                     },
                                                     "schule",
                                                     {Phase::Manifest, Phase::Transferring, Phase::Recording}},
                                           PhaseCase{"Offline",
                                                     [](test::SyncTest& t) {
                                                         static_cast<SyncPhaseTest&>(t).AnswerSlowly("/api/manifest",
                                                                                                     503);
                                                     },
                                                     "schule",
                                                     {Phase::Manifest}},
                                           PhaseCase{"AnUnsafeExperienceId", [](test::SyncTest&) {}, "../schule", {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl
