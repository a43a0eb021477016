// Group opacity over a UI subtree.

#include <gtest/gtest.h>

#include "engine/CanvasGroup.h"
#include "tests/support/EngineFixture.h"

namespace obl::test {
namespace {

class CanvasGroupTest : public EngineTest {};

TEST_F(CanvasGroupTest, GroupAlphasMultiplyUpTheTree) {
    SceneObject& outer = engine().CreateObject("Outer");
    SceneObject& inner = engine().CreateObject("Inner", &outer);
    SceneObject& leaf = engine().CreateObject("Leaf", &inner);
    // The leaf has no group of its own and takes 0.5 * 0.5 from the two above it.
    outer.AddComponent<CanvasGroup>().alpha = 0.5f;
    CanvasGroup& innerGroup = inner.AddComponent<CanvasGroup>();
    innerGroup.alpha = 0.5f;
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.25f);
    innerGroup.ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f);
    // A disabled group loses its ignore flag along with its alpha, so this 0.5 is the outer
    // group's.
    innerGroup.SetEnabled(false);
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 0.5f);
    innerGroup.SetEnabled(true);
    // Alpha above 1 counts as 1, and the inner group again shuts out the outer 0.5.
    innerGroup.alpha = 3.0f;
    EXPECT_FLOAT_EQ(CanvasGroup::EffectiveAlpha(leaf), 1.0f);
}

}  // namespace
}  // namespace obl::test
