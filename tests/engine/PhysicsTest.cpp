/*
 * Checks trigger contacts, body motion and the overlap geometry beneath them. The fixture sends a
 * ball with a Rigidbody through a resting trigger box, and a TriggerLog on each object writes down
 * the calls it gets. The tests move or switch these two objects and compare the logs and the
 * number of open overlaps. The shape tests need no engine and ask ColliderShape directly, apart
 * from the one that derives shapes from transforms.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/BoxCollider.h"
#include "engine/ColliderShape.h"
#include "engine/LogCapture.h"
#include "engine/Physics.h"
#include "engine/Rigidbody.h"
#include "engine/SphereCollider.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// Records the trigger calls its object receives as "Enter:Other" / "Exit:Other".
class TriggerLog final : public Component {
public:
    std::vector<std::string> calls;
    // Set by a test to change the scene from inside the callback.
    bool hideOtherOnEnter = false;

protected:
    void OnTriggerEnter(Collider& other) override {
        // The name is copied into the text, so the entry stays valid after the other object is
        // destroyed.
        calls.push_back("Enter:" + other.gameObject().Name());
        if (hideOtherOnEnter) {
            other.gameObject().SetActive(false);
        }
    }
    void OnTriggerExit(Collider& other) override { calls.push_back("Exit:" + other.gameObject().Name()); }
};

using Calls = std::vector<std::string>;

class PhysicsTest : public test::EngineTest {
protected:
    // A trigger box of 1 m at the origin and a ball of 0.2 m radius at x = -2
    // moving along +x at 1 m/s.
    void SetUp() override {
        SceneObject& zone = engine().CreateObject("Zone");
        zoneLog = &zone.AddComponent<TriggerLog>();
        zone.AddComponent<BoxCollider>().isTrigger = true;

        ball = &engine().CreateObject("Ball");
        ballLog = &ball->AddComponent<TriggerLog>();
        ball->AddComponent<SphereCollider>().radius = 0.2f;
        body = &ball->AddComponent<Rigidbody>();
        // Keeps the ball on the x axis; otherwise it would fall past the box.
        body->useGravity = false;
        ball->transform().localPosition = {-2, 0, 0};
        body->velocity = {1, 0, 0};
    }

    // The engine owns what these point to. After a test destroys the ball, ballLog, ball and body
    // must not be used any more.
    TriggerLog* zoneLog = nullptr;
    TriggerLog* ballLog = nullptr;
    SceneObject* ball = nullptr;
    Rigidbody* body = nullptr;
};

TEST_F(PhysicsTest, EnterOnceStaySilentExitOnce) {
    RunFor(1.2);  // the ball's edge reaches the box at x = -0.7 after 1.3 s
    EXPECT_TRUE(zoneLog->calls.empty());
    // Now 1.4 s in, the ball is at x = -0.6 and its front edge at -0.4, inside the box face at
    // -0.5.
    RunFor(0.2);
    EXPECT_EQ(zoneLog->calls, Calls{"Enter:Ball"});
    EXPECT_EQ(ballLog->calls, Calls{"Enter:Zone"});
    // The pair counts once, although both objects are told about it.
    EXPECT_EQ(engine().physics().OverlapCount(), 1u);
    // Ends at 2.6 s with the ball at x = 0.6. Its rear edge at 0.4 is still inside the box, so
    // nothing new may be reported.
    RunFor(1.2);  // inside the whole time
    EXPECT_EQ(zoneLog->calls, Calls{"Enter:Ball"});
    RunFor(0.3);  // leaves at x = 0.7
    EXPECT_EQ(zoneLog->calls, (Calls{"Enter:Ball", "Exit:Ball"}));
    EXPECT_EQ(ballLog->calls, (Calls{"Enter:Zone", "Exit:Zone"}));
    EXPECT_EQ(engine().physics().OverlapCount(), 0u);
}

TEST_F(PhysicsTest, PairsNeedATriggerAndARigidbody) {
    // Puts the ball at rest inside the box, so that just the flags and the body decide whether the
    // pair counts.
    ball->transform().localPosition = {0, 0, 0};
    body->velocity = {};
    ball->GetComponent<Collider>()->isTrigger = false;
    zoneLog->gameObject().GetComponent<Collider>()->isTrigger = false;
    Step();
    EXPECT_TRUE(zoneLog->calls.empty());  // two solid colliders

    zoneLog->gameObject().GetComponent<Collider>()->isTrigger = true;
    // A disabled body counts as none, even though the component is still on the object.
    body->SetEnabled(false);
    Step();
    EXPECT_TRUE(zoneLog->calls.empty());  // no body on either side

    body->SetEnabled(true);
    Step();
    EXPECT_EQ(zoneLog->calls, Calls{"Enter:Ball"});
}

TEST_F(PhysicsTest, DestroyedOrDeactivatedColliderLeavesSilently) {
    ball->transform().localPosition = {0, 0, 0};
    body->velocity = {};
    Step();
    ASSERT_EQ(zoneLog->calls, Calls{"Enter:Ball"});

    ball->SetActive(false);
    RunFor(0.5);
    // Switching the collider off ends the overlap without an Exit call.
    EXPECT_EQ(zoneLog->calls, Calls{"Enter:Ball"});
    EXPECT_EQ(engine().physics().OverlapCount(), 0u);

    ball->SetActive(true);  // back inside: a new contact
    Step();
    // The pair was forgotten on deactivation, so the same ball enters a second time.
    EXPECT_EQ(zoneLog->calls, (Calls{"Enter:Ball", "Enter:Ball"}));

    engine().Destroy(*ball);
    RunFor(0.5);
    EXPECT_EQ(zoneLog->calls, (Calls{"Enter:Ball", "Enter:Ball"}));
    EXPECT_EQ(engine().physics().OverlapCount(), 0u);
}

TEST_F(PhysicsTest, HandlerHidingTheOtherObjectEndsThePairSilently) {
    zoneLog->hideOtherOnEnter = true;  // as a fire swallowing what falls in
    ball->transform().localPosition = {0, 0, 0};
    body->velocity = {};
    Step();
    EXPECT_EQ(zoneLog->calls, Calls{"Enter:Ball"});
    // The zone's handler ran first and switched the ball off, so the ball's own Enter call is
    // skipped.
    EXPECT_TRUE(ballLog->calls.empty());
    EXPECT_FALSE(ball->activeSelf());
    RunFor(0.2);
    EXPECT_EQ(zoneLog->calls, Calls{"Enter:Ball"});
}

TEST_F(PhysicsTest, ExceptionInATriggerHandlerIsLogged) {
    class Throwing final : public Component {
    protected:
        void OnTriggerEnter(Collider&) override { throw std::runtime_error("no"); }
    };
    LogCapture log;
    // The name is set because the log message quotes it.
    zoneLog->gameObject().AddComponent<Throwing>().SetName("Thrower");
    ball->transform().localPosition = {0, 0, 0};
    Step();
    // The exception in the zone's handler does not keep the ball from getting its own call.
    EXPECT_EQ(ballLog->calls, Calls{"Enter:Zone"});
    EXPECT_TRUE(log.Has(LogLevel::Error, "Exception in OnTriggerEnter of 'Thrower': no"));
}

TEST_F(PhysicsTest, BodiesMoveInScaledTime) {
    body->useGravity = true;
    body->velocity = {};
    // With a time scale of 0, neither gravity nor velocity may move the ball, however many frames
    // run.
    engine().SetTimeScale(0.0f);
    RunFor(1.0);
    EXPECT_EQ(ball->transform().position(), Vec3(-2, 0, 0));
    engine().SetTimeScale(1.0f);
    RunFor(1.0, 0.01);
    // A fall of 1 s covers g/2 = 4.905 m. Simple stepping at 0.01 s is off by about 9.81 * 0.01 /
    // 2 = 0.049, hence the tolerance of 0.06. The velocity is a plain sum of equal steps and gets
    // a tighter one.
    EXPECT_NEAR(ball->transform().position().y, -0.5f * 9.81f, 0.06f);
    EXPECT_NEAR(body->velocity.y, -9.81f, 1e-3f);

    // The body still has its falling velocity, but a kinematic body is not moved by it.
    body->isKinematic = true;
    const Vec3 at = ball->transform().position();
    RunFor(0.5);
    EXPECT_EQ(ball->transform().position(), at);

    body->isKinematic = false;
    body->useGravity = false;
    body->velocity = {};
    // In radians per second: pi over 1 s gives the 180 degrees checked below.
    body->angularVelocity = {0, kPi, 0};  // half a turn per second about y
    RunFor(1.0, 0.01);
    EXPECT_NEAR(AngleBetween(ball->transform().rotation(), Quat::Identity()), 180.0f, 0.5f);
}

// Takes half sizes, so {1, 1, 1} is a box two units wide.
ColliderShape Box(Vec3 center, Vec3 half, Quat rotation = Quat::Identity()) {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Box;
    s.center = center;
    s.halfExtents = half;
    s.rotation = rotation;
    return s;
}

ColliderShape Ball(Vec3 center, float radius) {
    ColliderShape s;
    s.kind = ColliderShape::Kind::Sphere;
    s.center = center;
    s.radius = radius;
    return s;
}

TEST(ColliderShapeTest, OverlapOfBoxesAndSpheres) {
    const Quat turned = Quat::AngleAxis(45.0f, Vec3::Up());
    struct Case {
        const char* name;
        ColliderShape a, b;
        bool overlaps;
    };
    // Touching counts as overlap: two balls of radius 1 at distance 2 meet. The ball off the
    // corner is 0.6 away on x and on y, less than its radius of 0.8, but the corner itself is 0.6
    // * 1.414 = 0.85 away. Beside the turned box, the ball's centre lies 1.2 * 1.414 = 1.70 out
    // along the normal of a face at distance 1, so a radius of 0.3 does not reach it.
    const Case cases[] = {
        {"spheres apart", Ball({0, 0, 0}, 1), Ball({2.1f, 0, 0}, 1), false},
        {"spheres touching", Ball({0, 0, 0}, 1), Ball({2, 0, 0}, 1), true},
        {"sphere off a box corner", Box({0, 0, 0}, {1, 1, 1}), Ball({1.6f, 1.6f, 0}, 0.8f), false},
        {"sphere over a box face", Box({0, 0, 0}, {1, 1, 1}), Ball({1.5f, 0.9f, 0}, 0.6f), true},
        {"sphere in a turned box's corner gap", Box({0, 0, 0}, {1, 1, 1}, turned), Ball({1.2f, 0, 1.2f}, 0.3f), false},
        {"sphere inside a box", Box({0, 0, 0}, {1, 1, 1}), Ball({0.2f, 0, 0}, 0.1f), true},
        {"boxes side by side", Box({0, 0, 0}, {1, 1, 1}), Box({2.05f, 0, 0}, {1, 1, 1}), false},
        {"boxes overlapping", Box({0, 0, 0}, {1, 1, 1}), Box({1.9f, 0.5f, 0}, {1, 1, 1}), true},
        // A box turned by 45° reaches 1.414 along x: it meets one 2.3 away
        // with half size 1, but not one 2.5 away.
        {"turned box reaching over", Box({0, 0, 0}, {1, 1, 1}, turned), Box({2.3f, 0, 0}, {1, 1, 1}), true},
        {"turned box falling short", Box({0, 0, 0}, {1, 1, 1}, turned), Box({2.5f, 0, 0}, {1, 1, 1}), false},
        {"edge against edge", Box({0, 0, 0}, {1, 1, 1}, Quat::AngleAxis(45.0f, Vec3::Forward())),
         Box({1.0f, 1.0f, 0}, {1, 1, 1}, Quat::AngleAxis(45.0f, Vec3::Right())), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.a.Overlaps(c.b), c.overlaps);
        // The answer must not depend on the order, so a mixed pair is asked as box against sphere
        // and as sphere against box.
        EXPECT_EQ(c.b.Overlaps(c.a), c.overlaps);
    }
}

TEST_F(PhysicsTest, ColliderVolumesFollowTheTransform) {
    SceneObject& parent = engine().CreateObject("Parent");
    parent.transform().localScale = {2, 2, 2};
    parent.transform().localPosition = {10, 0, 0};
    SceneObject& child = engine().CreateObject("Child", &parent);
    auto& box = child.AddComponent<BoxCollider>();
    box.center = {1, 0, 0};
    box.size = {1, 2, 3};
    const ColliderShape s = box.WorldShape();
    // The parent's scale applies to the collider's offset too: 10 + 2 * 1 = 12. The half extents
    // are size * 2 / 2, which equals the size set above.
    EXPECT_EQ(s.center, Vec3(12, 0, 0));
    EXPECT_EQ(s.halfExtents, Vec3(1, 2, 3));

    auto& sphere = child.AddComponent<SphereCollider>();
    child.transform().localScale = {1, 3, 0.5f};
    // A sphere stays a sphere under uneven scale and takes the largest axis: 2 * 3 = 6, times the
    // radius of 0.5 that was left unset here.
    EXPECT_FLOAT_EQ(sphere.WorldShape().radius, 0.5f * 6.0f);
}

}  // namespace
}  // namespace obl
