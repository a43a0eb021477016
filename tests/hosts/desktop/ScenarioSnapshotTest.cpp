// A scenario's snapshot shows the moment it stands at: every step before it
// has run in a frame, and no step after it.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>

#include "engine/BoxCollider.h"
#include "engine/SceneObject.h"
#include "hosts/common/LogRecord.h"
#include "hosts/common/Scenario.h"
#include "hosts/common/ScenarioRunner.h"
#include "hosts/common/SimulatedHeadset.h"
#include "hosts/desktop/CommandLine.h"
#include "hosts/desktop/HeadViewSnapshots.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl::app {
namespace {

// Plays a scenario text frame by frame on a simulated headset and compares the picture files its
// snapshot lines write. `Play` ticks the runner, puts the headset's state on the engine and steps
// it; a snapshot line only files a request, which the engine's render hook passes on to the
// snapshot writer at the end of a frame. The pictures are then read back as raw bytes and compared
// whole. A file that can't be opened reads as an empty string, which the test has to rule out
// before it compares.
std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ScenarioSnapshotTest : public test::EngineTest {
public:
    ScenarioSnapshotTest() {
        options.snapshotDir = dir.path().string();
        options.viewWidth = 64;
        options.viewHeight = 36;
        // Something only in front: a turned head sees empty sky and floor.
        SceneObject& block = engine().CreateObject("Block");
        block.transform().localPosition = {0.0f, 1.6f, 2.0f};
        block.AddComponent<BoxCollider>().size = {1.0f, 1.0f, 0.5f};
        // Built only here because it takes the options filled in above; the optional lets the
        // member wait for them.
        snapshots.emplace(options, err);
        engine().renderHook = [this](Engine& e) { snapshots->EndOfFrame(e, headset); };
    }

    void Play(const std::string& text) {
        auto parsed = Scenario::Parse(text);
        ASSERT_TRUE(parsed) << test::Failure(parsed).value_or("");
        ScenarioRunner runner(std::move(*parsed), headset, log, err);
        runner.snapshot = [this](const std::string& file) { snapshots->Request(file); };
        // The limit of 100 keeps a scenario that does not come to its end from hanging the test.
        for (int frame = 0; frame < 100 && runner.Tick(engine()); ++frame) {
            // Between tick and step, so that a `look` from this tick is on the engine before its
            // frame runs.
            headset.Apply(engine());
            Step();
        }
        EXPECT_EQ(runner.ExitCode(), 0) << err.str();
        EXPECT_TRUE(snapshots->Finish(engine(), headset)) << err.str();
    }

    std::string Picture(const std::string& name) const { return Bytes(dir.path() / name); }

    test::TempDir dir;
    RunOptions options;
    std::ostringstream err;
    SimulatedHeadset headset;
    LogRecord log;
    std::optional<HeadViewSnapshots> snapshots;
};

TEST_F(ScenarioSnapshotTest, ASnapshotAfterATurnInTheSameFrameShowsTheTurnAsAFrameLaterDoes) {
    Play("look 0 0\nsnapshot before.png\nlook 180 0\nsnapshot after.png\nsnapshot later.png\n");
    const std::string before = Picture("before.png");
    const std::string after = Picture("after.png");
    ASSERT_FALSE(before.empty());
    ASSERT_FALSE(after.empty());
    // Needed for the next check to mean anything: if the turn did not change the picture, `after`
    // and `later` would be equal in any case.
    EXPECT_NE(after, before);
    EXPECT_EQ(after, Picture("later.png"));
}

}  // namespace
}  // namespace obl::app
