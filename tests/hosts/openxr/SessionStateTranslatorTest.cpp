// The session's states as the runtime reports them, in the orders OpenXR
// allows, and what the app does for each: begin and end the session, the
// PICO focus events, the mount events and the end of the run.

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "hosts/openxr/SessionStateTranslator.h"

namespace obl::openxr {
namespace {

using S = XrSessionState;
using A = SessionAction;

// The actions are those of the whole run in one list, so a case fixes their order but not which
// state gave each.
struct StateCase {
    const char* name;
    std::vector<S> states;
    std::vector<A> actions;
    bool runningAtEnd;
};

// Must stay above kCases: both are filled at start-up in the order they are defined, and UpThen
// copies this list while kCases is being built.
const std::vector<S> kUp = {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY, XR_SESSION_STATE_SYNCHRONIZED,
                            XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED};

// Continues from FOCUSED, where kUp ends: with LOSS_PENDING alone it gives six states.
std::vector<S> UpThen(std::vector<S> more) {
    std::vector<S> all = kUp;
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// Mount events need the session to have been VISIBLE, and focus events need it to have been
// FOCUSED, which is why the cases stop at different heights. Loss pending gives no EndSession, so
// Running stays true there, while a run that passes through STOPPING and is not begun again ends
// with it false.
const StateCase kCases[] = {
    {"the first way up only begins the session: the app starts mounted and focused", kUp, {A::BeginSession}, true},
    {"focus leaves and comes back",
     UpThen({XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_FOCUSED}),
     {A::BeginSession, A::FocusLost, A::FocusGained},
     true},
    {"the headset taken off and put on: focus lost, off; on, focus gained",
     UpThen({XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING, XR_SESSION_STATE_IDLE,
             XR_SESSION_STATE_READY, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
             XR_SESSION_STATE_FOCUSED}),
     {A::BeginSession, A::FocusLost, A::HeadsetOff, A::EndSession, A::BeginSession, A::HeadsetOn, A::FocusGained},
     true},
    {"stopping before ever being shown is no take-off",
     {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING,
      XR_SESSION_STATE_IDLE},
     {A::BeginSession, A::EndSession},
     false},
    {"shown but never focused, then put away and back: mount events only",
     {XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE,
      XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING, XR_SESSION_STATE_IDLE, XR_SESSION_STATE_READY,
      XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_VISIBLE},
     {A::BeginSession, A::HeadsetOff, A::EndSession, A::BeginSession, A::HeadsetOn},
     true},
    {"the runtime ends the session: off, end, then the run ends",
     UpThen({XR_SESSION_STATE_VISIBLE, XR_SESSION_STATE_SYNCHRONIZED, XR_SESSION_STATE_STOPPING, XR_SESSION_STATE_IDLE,
             XR_SESSION_STATE_EXITING}),
     {A::BeginSession, A::FocusLost, A::HeadsetOff, A::EndSession, A::EndRun},
     false},
    {"loss pending ends the run",
     UpThen({XR_SESSION_STATE_LOSS_PENDING}),
     {A::BeginSession, A::FocusLost, A::EndRun},
     true},
    {"a state reported twice acts once", UpThen({XR_SESSION_STATE_FOCUSED}), {A::BeginSession}, true},
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class SessionStateTranslatorTest : public testing::TestWithParam<StateCase> {};

// Joins the names with commas so that a failed comparison prints actions by name; an empty list
// gives an empty text.
std::string Names(const std::vector<A>& actions) {
    std::string text;
    for (const A a : actions) {
        text += std::string(text.empty() ? "" : ", ") + ToString(a);
    }
    return text;
}

TEST_P(SessionStateTranslatorTest, GivesTheActionsInOrder) {
    const StateCase& c = GetParam();
    // One translator takes all the states of a case, because its answer depends on what came
    // before: a second FOCUSED gives nothing, and the first gives no FocusGained while a later
    // return does.
    SessionStateTranslator translator;
    std::vector<A> got;
    for (const S s : c.states) {
        // One state may give no action or several. The five states of kUp give BeginSession alone,
        // so LOSS_PENDING after them gives both FocusLost and EndRun.
        for (const A a : translator.Enter(s)) {
            got.push_back(a);
        }
    }
    EXPECT_EQ(Names(got), Names(c.actions)) << c.name;
    EXPECT_EQ(translator.Running(), c.runningAtEnd) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, SessionStateTranslatorTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StateCase>& info) {
                             std::string name;
                             // Stops at the colon to keep the name short; what follows it only
                             // details the case.
                             for (const char* c = info.param.name; *c && *c != ':'; ++c) {
                                 // GoogleTest takes only letters, digits and underscores in a
                                 // name. The cast is needed because isalnum is undefined for
                                 // negative char values.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             // The index keeps names unique even if two texts are equal up to the
                             // colon: the second case becomes "1_focus_leaves_and_comes_back".
                             return std::to_string(info.index) + "_" + name;
                         });

}  // namespace
}  // namespace obl::openxr
