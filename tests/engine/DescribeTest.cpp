// Describe: the one wording for a caught exception, and a component's text form.

#include "engine/Describe.h"

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <system_error>

#include "engine/AudioSource.h"
#include "engine/SceneObject.h"
#include "tests/support/EngineFixture.h"

namespace obl {
namespace {

// Throws sample values, catches them as exception pointers and compares the text Describe makes of
// them, then does the same for two components on a named object. Standard exceptions give their
// message, other types their type name, and a null pointer its own wording. The type declared here
// shows that the name includes its namespaces.
struct OwnType {};

// Throws the value as its static type E, so pass the concrete exception and not a base reference,
// which would slice it.
template <class E>
std::exception_ptr Thrown(E e) {
    try {
        throw e;
    } catch (...) {
        return std::current_exception();
    }
}

TEST(DescribeTest, AStandardExceptionIsItsMessage) {
    EXPECT_EQ(Describe(Thrown(std::runtime_error("Platte voll"))), "Platte voll");
    // The system's part of the text differs between platforms, so it is taken from the library.
    EXPECT_EQ(Describe(Thrown(std::system_error(std::make_error_code(std::errc::no_space_on_device), "write"))),
              "write: " + std::make_error_code(std::errc::no_space_on_device).message());
}

TEST(DescribeTest, AnythingElseThrownIsNamedByItsType) {
    EXPECT_EQ(Describe(Thrown(42)), "unknown exception of type int");
    EXPECT_EQ(Describe(Thrown(OwnType{})), "unknown exception of type obl::(anonymous namespace)::OwnType");
}

TEST(DescribeTest, NoExceptionSaysSo) { EXPECT_EQ(Describe(nullptr), "no exception"); }

class OwnComponent final : public Component {};

TEST(DescribeTest, AComponentIsItsObjectsNameAndItsClass) {
    test::EngineHarness harness;
    SceneObject& obj = harness.engine().CreateObject("Lob");
    EXPECT_EQ(Describe(obj.AddComponent<AudioSource>()), "Lob (AudioSource)");
    EXPECT_EQ(Describe(obj.AddComponent<OwnComponent>()), "Lob (OwnComponent)");
}

}  // namespace
}  // namespace obl
