/*
 * Builds the joint objects and hands out all or a leading part of them; _builtJoints keeps the
 * full list, so shortening handJoints loses nothing.
 */
#include "platform/pico/HandTracking.h"

#include <algorithm>
#include <cstddef>
#include <string>

#include "engine/Engine.h"
#include "engine/SceneObject.h"
#include "engine/ThreadCheck.h"

namespace obl::pico {

Transform* HandTracking::Joint(int joint) const {
    OBL_ASSERT_MAIN_THREAD();
    // The sign is tested before the cast, which would turn -1 into a huge index.
    if (joint < 0 || static_cast<std::size_t>(joint) >= handJoints.size()) {
        return nullptr;
    }
    return handJoints[static_cast<std::size_t>(joint)].Get();
}

void HandTracking::CreateJoints() {
    OBL_ASSERT_MAIN_THREAD();
    handJoints.clear();
    handJoints.reserve(JointCount);
    for (int i = 0; i < JointCount; ++i) {
        SceneObject& joint = engine().CreateObject("Joint" + std::to_string(i), &gameObject());
        handJoints.emplace_back(joint.transform());
    }
    _builtJoints = handJoints;
}

void HandTracking::LimitJoints(int count) {
    OBL_ASSERT_MAIN_THREAD();
    // With 26 joints built, 40 keeps 26 and -3 keeps none; before CreateJoints every count gives
    // 0.
    const auto keep = static_cast<std::size_t>(std::clamp(count, 0, static_cast<int>(_builtJoints.size())));
    handJoints.assign(_builtJoints.begin(), _builtJoints.begin() + static_cast<std::ptrdiff_t>(keep));
}

}  // namespace obl::pico
