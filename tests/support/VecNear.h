#pragma once
// One comparison of positions and directions for every test: each axis
// within a tolerance, and on a failure what was compared.

#include <gtest/gtest.h>

#include <string_view>

#include "engine/Math.h"

namespace obl::test {

inline void ExpectNear(Vec3 actual, Vec3 expected, std::string_view what = {}, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

}  // namespace obl::test
