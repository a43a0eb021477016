// What each result code of a frame's OpenXR calls does to the run, through
// the seam over those calls: success codes are success, a pending session
// loss ends the run cleanly, a failure ends it as the runtime gone, and views
// the runtime could not locate are not drawn, the last good ones kept.

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "hosts/openxr/XrFrameCycle.h"

namespace obl::openxr {
namespace {

// Runs XrFrameCycle through Wait, Begin and End for each frame, against ScriptedCalls, which
// answers with the result codes of a script. RunScript notes for each frame how it ended, whether
// it draws and whose views it carries, and stops after the first frame that gives a FrameStop. The
// cycle and the calls live for the whole script, so views kept from one frame can show up in a
// later one. Each frame's views hold the frame's number as their x position, which is how kept
// views are told from new ones.
constexpr XrViewStateFlags kBothValid = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;

/// The runtime's answers for one frame.
struct FrameResults {
    // The defaults make a frame where all goes well, so a script names only the answer that
    // differs, as in {.end = XR_SESSION_LOSS_PENDING}.
    XrResult wait = XR_SUCCESS;
    XrResult begin = XR_SUCCESS;
    XrResult locate = XR_SUCCESS;
    XrViewStateFlags viewFlags = kBothValid;
    XrResult end = XR_SUCCESS;
};

enum class Outcome { Goes, EndsCleanly, WentAway };

/// What became of one frame.
struct FrameSeen {
    Outcome outcome = Outcome::Goes;
    bool draws = false;
    /// The frame whose located views it carries; -1 for none yet.
    int viewsOf = -1;
    bool discardedEarlier = false;
    // Compares all four fields, and lets whole vectors of frames be compared in one expectation.
    bool operator==(const FrameSeen&) const = default;
};

void PrintTo(const FrameSeen& f, std::ostream* os) {
    // Indexed by the value of Outcome, so the order must follow the enum.
    static constexpr const char* kOutcomes[] = {"goes", "ends cleanly", "went away"};
    *os << '{' << kOutcomes[static_cast<int>(f.outcome)] << (f.draws ? ", draws" : ", no layer") << ", views of "
        << f.viewsOf << (f.discardedEarlier ? ", earlier discarded" : "") << '}';
}

/// Answers frame after frame from the script; frame n's views stand at x = n.
class ScriptedCalls final : public XrFrameCalls {
public:
    explicit ScriptedCalls(std::vector<FrameResults> script) : _script(std::move(script)) {}

    XrResult WaitFrame(XrFrameState& state) override {
        // Waiting is what moves to the next entry. The count starts at -1, so the first wait makes
        // it 0, and begin, locate and end then answer from the same entry.
        ++_frame;
        state.predictedDisplayTime = 1000 + _frame;
        // The runtime always asks for drawing here, so a frame without a layer is due to the
        // result codes or the view flags.
        state.shouldRender = XR_TRUE;
        return Now().wait;
    }
    XrResult BeginFrame() override { return Now().begin; }
    XrResult LocateViews(const XrViewLocateInfo&, XrViewState& state, std::array<XrView, 2>& views) override {
        // Flags and views are filled in even when the result is a failure. A cycle that took them
        // anyway would carry this frame's number instead of the last good one's.
        state.viewStateFlags = Now().viewFlags;
        for (XrView& v : views) {
            v.pose.orientation.w = 1.0f;
            v.pose.position.x = static_cast<float>(_frame);
            // The angles must not be zero: RunScript takes a zero angleRight to mean that no views
            // were located.
            v.fov = {-0.7f, 0.7f, 0.6f, -0.6f};
        }
        return Now().locate;
    }
    XrResult EndFrame(const XrFrameEndInfo&) override { return Now().end; }

private:
    // Throws when more frames are waited for than the script holds, instead of reading past its
    // end.
    const FrameResults& Now() const { return _script.at(static_cast<std::size_t>(_frame)); }

    std::vector<FrameResults> _script;
    int _frame = -1;
};

Outcome OutcomeOf(const std::optional<FrameStop>& stop) {
    if (!stop) {
        return Outcome::Goes;
    }
    // Called only for a stop; without one the frame simply goes on.
    return stop->lossPending ? Outcome::EndsCleanly : Outcome::WentAway;
}

/// Runs the script's frames as the host does, until one stops the loop.
std::vector<FrameSeen> RunScript(const std::vector<FrameResults>& script) {
    ScriptedCalls calls(script);
    XrFrameCycle cycle(calls);
    std::vector<FrameSeen> seen;
    for (std::size_t i = 0; i < script.size(); ++i) {
        // New for each frame, so one that stops at the wait carries zero views and reports -1,
        // even after a good frame 0.
        XrFrameCycle::Began began;
        std::optional<FrameStop> stop = cycle.Wait(began);
        if (!stop) {
            stop = cycle.Begin(XR_NULL_HANDLE, began);
        }
        // Each call is made only if the one before gave no stop, so a frame that stops at Begin is
        // never ended.
        if (!stop) {
            XrFrameEndInfo end{};
            end.type = XR_TYPE_FRAME_END_INFO;
            stop = cycle.End(end);
        }
        // Without this test, views that are still zero would have x = 0 and pass for those of
        // frame 0.
        const bool located = began.views[0].fov.angleRight != 0.0f;
        // Noted before the loop is left, so the frame that stops the run is the last one in the
        // expected list.
        seen.push_back({OutcomeOf(stop), began.Draws(), located ? static_cast<int>(began.views[0].pose.position.x) : -1,
                        began.discardedEarlier});
        if (stop) {
            break;
        }
    }
    return seen;
}

struct ResultSequence {
    const char* name;
    std::vector<FrameResults> script;
    std::vector<FrameSeen> expected;
};

void PrintTo(const ResultSequence& c, std::ostream* os) { *os << c.name; }

class XrFrameCycleTest : public testing::TestWithParam<ResultSequence> {};

TEST_P(XrFrameCycleTest, TreatsEachResultAsItsCodeSays) {
    EXPECT_EQ(RunScript(GetParam().script), GetParam().expected);
}

constexpr FrameSeen kDrawn0{Outcome::Goes, true, 0};
const FrameResults kFine{};

// XR_SESSION_LOSS_PENDING is a success code: at locate the views still count, so the frame draws
// with views of 0 although the run ends. XR_ERROR_SESSION_LOST there gives no layer and ends the
// run as gone. XR_ERROR_TIME_INVALID costs only its own frame: over three frames the views are
// those of 0, 0 and 2, as frame 1 keeps the earlier ones and frame 2 locates again.
INSTANTIATE_TEST_SUITE_P(
    ResultSequences, XrFrameCycleTest,
    testing::Values(
        ResultSequence{"AllSucceed", {kFine, kFine}, {kDrawn0, {Outcome::Goes, true, 1}}},
        ResultSequence{"LossPendingAtWaitEndsCleanlyWithoutBeginning",
                       {kFine, {.wait = XR_SESSION_LOSS_PENDING}},
                       {kDrawn0, {Outcome::EndsCleanly, false, -1}}},
        ResultSequence{
            "LossPendingAtBeginEndsCleanly", {{.begin = XR_SESSION_LOSS_PENDING}}, {{Outcome::EndsCleanly, false, -1}}},
        ResultSequence{
            "LossPendingAtLocateEndsCleanly", {{.locate = XR_SESSION_LOSS_PENDING}}, {{Outcome::EndsCleanly, true, 0}}},
        ResultSequence{"LossPendingAtEndEndsCleanly",
                       {kFine, {.end = XR_SESSION_LOSS_PENDING}},
                       {kDrawn0, {Outcome::EndsCleanly, true, 1}}},
        ResultSequence{
            "ALostSessionAtWaitIsTheRuntimeGone", {{.wait = XR_ERROR_SESSION_LOST}}, {{Outcome::WentAway, false, -1}}},
        ResultSequence{"AFailingEndIsTheRuntimeGone",
                       {kFine, {.end = XR_ERROR_CALL_ORDER_INVALID}},
                       {kDrawn0, {Outcome::WentAway, true, 1}}},
        ResultSequence{"ALostSessionAtLocateIsTheRuntimeGone",
                       {kFine, {.locate = XR_ERROR_SESSION_LOST}},
                       {kDrawn0, {Outcome::WentAway, false, 0}}},
        ResultSequence{"AnEarlierFrameDiscardedLeavesThisOneToGoOn",
                       {{.begin = XR_FRAME_DISCARDED}, kFine},
                       {{Outcome::Goes, true, 0, true}, {Outcome::Goes, true, 1}}},
        ResultSequence{"AnInvalidTimeAtLocateSkipsDrawingAndKeepsTheLastViews",
                       {kFine, {.locate = XR_ERROR_TIME_INVALID}, kFine},
                       {kDrawn0, {Outcome::Goes, false, 0}, {Outcome::Goes, true, 2}}},
        ResultSequence{"AViewWithoutValidOrientationIsNotDrawn",
                       {kFine, {.viewFlags = XR_VIEW_STATE_POSITION_VALID_BIT}},
                       {kDrawn0, {Outcome::Goes, false, 0}}},
        ResultSequence{"AViewWithoutValidPositionIsNotDrawn",
                       {kFine, {.viewFlags = XR_VIEW_STATE_ORIENTATION_VALID_BIT}},
                       {kDrawn0, {Outcome::Goes, false, 0}}},
        ResultSequence{"NoGoodViewsYetDrawsNothingWithZeroViews",
                       {{.viewFlags = 0}, kFine},
                       {{Outcome::Goes, false, -1}, {Outcome::Goes, true, 1}}}),
    [](const testing::TestParamInfo<ResultSequence>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace obl::openxr
