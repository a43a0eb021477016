/*
 * Pins down who is called, in which order and for how long. A member function is subscribed as a
 * pair of object and member and stays until it is unsubscribed or the event is cleared; a lambda
 * lives as long as the token that Subscribe returns. Many tests change the handler list, or
 * destroy the event, from inside a running Invoke. Handlers write to a call log, which the tests
 * compare with the expected order. The last two tests put similar questions to SceneEvent, whose
 * listeners are added without keeping a token.
 */
#include "engine/Event.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace obl {
namespace {

// Every handler appends "<name>.<member>" to a shared call log.
struct Listener {
    // Not owned; it points at the fixture's log, which has to outlive the listener.
    std::vector<std::string>* calls;
    std::string name;
    void A(int) { calls->push_back(name + ".A"); }
    void B(int) { calls->push_back(name + ".B"); }
    void C(int) const { calls->push_back(name + ".C"); }
};

class EventTest : public testing::Test {
protected:
    // Declared before the listeners, which keep its address. The event comes last and so is
    // destroyed first, while its handlers' objects still exist.
    std::vector<std::string> calls;
    Listener x{&calls, "x"};
    Listener y{&calls, "y"};
    Event<int> event;

    // Clears the log first, so that only this Invoke's calls are returned, and leaves it empty for
    // the next check.
    std::vector<std::string> InvokeAndTake(int value = 0) {
        calls.clear();
        event.Invoke(value);
        return std::exchange(calls, {});
    }

    // "x.A" -> (x, &Listener::A).
    std::pair<Listener*, void (Listener::*)(int)> Parse(const std::string& handler) {
        // Looks only at characters 0 and 2: whatever is not 'x' means y, and whatever is not 'A'
        // means B.
        Listener* who = handler[0] == 'x' ? &x : &y;
        return {who, handler[2] == 'A' ? &Listener::A : &Listener::B};
    }
};

// Splits at whitespace. An empty text gives an empty list, which stands for "no handler left" in
// the cases below.
std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;) {
        words.push_back(w);
    }
    return words;
}

struct UnsubscribeCase {
    const char* subscribed;
    const char* removed;
    const char* remaining;  // handlers called afterwards, in order
    int removedCount;       // how many of the removals found a match
};

// Removal searches from the end. For "x.A y.B x.A y.B", removing y.B takes the fourth entry and
// removing x.A the third, which leaves "x.A y.B" in its old order.
TEST_F(EventTest, UnsubscribeRemovesOnlyTheLastMatchingPair) {
    const std::vector<UnsubscribeCase> cases{
        {"x.A y.A", "x.A", "y.A", 1},                                             // same member, other object
        {"x.A x.B", "x.B", "x.A", 1},                                             // same object, other member
        {"x.A y.A x.A", "x.A", "x.A y.A", 1},                                     // the later duplicate goes first
        {"x.A y.A x.A", "x.A x.A", "y.A", 2}, {"x.A x.A", "x.A x.A x.A", "", 2},  // extra removals change nothing
        {"x.A", "y.A x.B", "x.A", 0},         {"x.A y.B x.A y.B", "y.B x.A", "x.A y.B", 2},
    };
    for (const UnsubscribeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "subscribed " << c.subscribed << ", removed " << c.removed);
        // All cases share one event, so what the previous case left must go first.
        event.Clear();
        for (const std::string& h : Words(c.subscribed)) {
            auto [who, fn] = Parse(h);
            event.Subscribe(who, fn);
        }
        int found = 0;
        for (const std::string& h : Words(c.removed)) {
            auto [who, fn] = Parse(h);
            found += event.Unsubscribe(who, fn) ? 1 : 0;
        }
        EXPECT_EQ(found, c.removedCount);
        EXPECT_EQ(InvokeAndTake(), Words(c.remaining));
        EXPECT_EQ(event.Count(), Words(c.remaining).size());
    }
}

TEST_F(EventTest, ConstMemberFunctionsSubscribeAndUnsubscribe) {
    const Listener& cx = x;
    event.Subscribe(&cx, &Listener::C);
    event.Subscribe(&x, &Listener::A);
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"x.C", "x.A"}));
    // Matches the pair that was subscribed through the const pointer and leaves x's other member
    // alone.
    EXPECT_TRUE(event.Unsubscribe(&cx, &Listener::C));
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"x.A"}));
}

TEST_F(EventTest, HandlersRunInSubscriptionOrderWithTheArguments) {
    Event<int, const std::string&> two;
    std::vector<std::string> seen;
    // The tokens are named because a discarded one would end its subscription at once.
    auto first = two.Subscribe([&](int n, const std::string& s) { seen.push_back("1:" + std::to_string(n) + s); });
    auto second = two.Subscribe([&](int n, const std::string& s) { seen.push_back("2:" + std::to_string(n) + s); });
    two.Invoke(7, "a");
    EXPECT_EQ(seen, (std::vector<std::string>{"1:7a", "2:7a"}));

    // Member subscriptions need no token and share one order with the lambdas: the lambda runs
    // between the two.
    event.Subscribe(&y, &Listener::A);
    auto lambda = event.Subscribe([&](int) { calls.push_back("lambda"); });
    event.Subscribe(&x, &Listener::A);
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"y.A", "lambda", "x.A"}));
}

TEST_F(EventTest, LambdaSubscriptionEndsWithItsToken) {
    {
        auto token = event.Subscribe([&](int) { calls.push_back("lambda"); });
        EXPECT_TRUE(token.Active());
        EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"lambda"}));
    }
    EXPECT_TRUE(InvokeAndTake().empty());
    EXPECT_TRUE(event.Empty());

    auto token = event.Subscribe([&](int) { calls.push_back("moved"); });
    // Moving hands over the subscription: the handler is still called exactly once, and only the
    // new token can end it.
    Subscription moved = std::move(token);
    EXPECT_FALSE(token.Active());  // NOLINT(bugprone-use-after-move)
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"moved"}));
    moved.Reset();
    EXPECT_FALSE(moved.Active());
    EXPECT_TRUE(InvokeAndTake().empty());
}

TEST_F(EventTest, MoveAssignmentReleasesTheOldSubscription) {
    auto a = event.Subscribe([&](int) { calls.push_back("a"); });
    auto b = event.Subscribe([&](int) { calls.push_back("b"); });
    // Assigning over a live token must first end its own subscription. Otherwise "a" would stay in
    // the event with no token left to remove it.
    a = std::move(b);
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"b"}));
    EXPECT_EQ(event.Count(), 1U);
}

TEST_F(EventTest, TokenOutlivingItsEventDoesNothing) {
    Subscription token;
    {
        Event<int> shortLived;
        token = shortLived.Subscribe([](int) {});
        EXPECT_TRUE(token.Active());
    }
    // The token notices that its event is gone, so the Reset below has nothing left to remove.
    EXPECT_FALSE(token.Active());
    token.Reset();
}

TEST_F(EventTest, ClearDeactivatesTokens) {
    auto token = event.Subscribe([](int) {});
    event.Subscribe(&x, &Listener::A);
    // Clear removes both kinds of handler, and the token reports it although nobody reset it.
    event.Clear();
    EXPECT_FALSE(token.Active());
    EXPECT_TRUE(InvokeAndTake().empty());
}

TEST_F(EventTest, HandlerRemovedDuringInvokeBeforeItsTurnIsNotCalled) {
    auto remover = event.Subscribe([&](int) {
        calls.push_back("remover");
        // Takes out the next handler in line. y must not run any more, and x, which follows it,
        // must not be skipped because the list changed.
        event.Unsubscribe(&y, &Listener::A);
    });
    event.Subscribe(&y, &Listener::A);
    event.Subscribe(&x, &Listener::A);
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"remover", "x.A"}));
    EXPECT_EQ(event.Count(), 2U);
}

TEST_F(EventTest, HandlerMayRemoveItselfDuringInvoke) {
    // Declared ahead of the assignment so that the lambda can capture it by reference and end its
    // own subscription while it is still running.
    Subscription self;
    self = event.Subscribe([&](int) {
        calls.push_back("once");
        self.Reset();
    });
    event.Subscribe(&x, &Listener::A);
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"once", "x.A"}));
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"x.A"}));
}

TEST_F(EventTest, MemberHandlerMayUnsubscribeItselfDuringInvoke) {
    struct Once {
        Event<int>* event;
        int calls = 0;
        void On(int) {
            ++calls;
            // Removes the pair that is being called at this moment; the second Invoke then finds
            // the event empty, so the count stays at 1.
            event->Unsubscribe(this, &Once::On);
        }
    } once{&event};
    event.Subscribe(&once, &Once::On);
    event.Invoke(0);
    event.Invoke(0);
    EXPECT_EQ(once.calls, 1);
    EXPECT_TRUE(event.Empty());
}

TEST_F(EventTest, HandlerAddedDuringInvokeWaitsForTheNextInvoke) {
    std::vector<Subscription> added;
    auto adder = event.Subscribe([&](int) {
        calls.push_back("adder");
        // Enough subscriptions that the handler list must grow while the
        // adder runs.
        for (int i = 0; i < 32; ++i) {
            added.push_back(event.Subscribe([&](int) { calls.push_back("added"); }));
        }
        event.Subscribe(&x, &Listener::A);
    });
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"adder"}));
    // Ends the 32 lambdas, and the next line ends the adder. Only x.A is left, which was also
    // added during the first Invoke but needs no token.
    added.clear();
    adder.Reset();
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"x.A"}));
}

TEST_F(EventTest, NestedInvokeSeesTheSameRules) {
    auto outer = event.Subscribe([&](int depth) {
        calls.push_back("outer" + std::to_string(depth));
        // Only depth 0 invokes again, which ends the recursion. The inner Invoke runs through all
        // handlers before the outer one goes on, so late1 comes before late0.
        if (depth == 0) {
            event.Invoke(1);
        }
    });
    auto late = event.Subscribe([&](int depth) { calls.push_back("late" + std::to_string(depth)); });
    EXPECT_EQ(InvokeAndTake(), (std::vector<std::string>{"outer0", "outer1", "late1", "late0"}));
}

TEST_F(EventTest, EventDestroyedByAHandlerStopsTheInvoke) {
    auto owned = std::make_unique<Event<int>>();
    auto killer = owned->Subscribe([&](int) {
        calls.push_back("killer");
        // Destroys the event in the middle of its own Invoke. After this handler returns, Invoke
        // may no longer touch the event or call "after".
        owned.reset();
    });
    auto after = owned->Subscribe([&](int) { calls.push_back("after"); });
    owned->Invoke(0);
    EXPECT_EQ(calls, (std::vector<std::string>{"killer"}));
    EXPECT_FALSE(after.Active());
}

TEST_F(EventTest, ThrowingHandlerLeavesTheEventUsable) {
    auto thrower = event.Subscribe([&](int value) {
        calls.push_back("thrower");
        // Removes x before throwing, so the exception leaves Invoke while a removal made during
        // the call still has to take effect.
        event.Unsubscribe(&x, &Listener::A);
        if (value == 1) {
            throw std::runtime_error("handler failed");
        }
    });
    event.Subscribe(&x, &Listener::A);
    event.Subscribe(&y, &Listener::A);
    EXPECT_THROW(event.Invoke(1), std::runtime_error);
    // The thrower and y remain. The next Invoke passes 0, so nothing is thrown and y gets its
    // turn.
    EXPECT_EQ(event.Count(), 2U);
    EXPECT_EQ(InvokeAndTake(0), (std::vector<std::string>{"thrower", "y.A"}));
}

TEST(SceneEventTest, ListenersRunInOrderUntilRemoved) {
    SceneEvent<int> changed;
    std::vector<int> seen;
    changed.AddListener([&](int n) { seen.push_back(n); });
    changed.AddListener([&](int n) { seen.push_back(n * 10); });
    changed.Invoke(3);
    EXPECT_EQ(seen, (std::vector<int>{3, 30}));
    EXPECT_EQ(changed.ListenerCount(), 2U);

    changed.RemoveAllListeners();
    changed.Invoke(4);
    // Unchanged after Invoke(4): an event without listeners can be invoked and does nothing.
    EXPECT_EQ(seen, (std::vector<int>{3, 30}));
    EXPECT_EQ(changed.ListenerCount(), 0U);
}

TEST(SceneEventTest, RemoveAllListenersFromInsideAListener) {
    SceneEvent<int> changed;
    std::vector<int> seen;
    changed.AddListener([&](int n) {
        seen.push_back(n);
        // Drops the second listener before its turn, so no 10 is logged. The listener added next
        // waits for the following Invoke, where 2 gives 102.
        changed.RemoveAllListeners();
        changed.AddListener([&](int m) { seen.push_back(m + 100); });
    });
    changed.AddListener([&](int n) { seen.push_back(n * 10); });
    changed.Invoke(1);
    changed.Invoke(2);
    EXPECT_EQ(seen, (std::vector<int>{1, 102}));
}

}  // namespace
}  // namespace obl
