#pragma once
// One Vulkan context for a test program, with the validation layer on: every
// test that draws with it fails on any message the layer reports.

#include <gtest/gtest.h>

#include <memory>

#include "view/vulkan/VulkanContext.h"

namespace obl::view::test {

class VulkanTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!Shared()) {
            auto created = VulkanContext::Create({.validation = true});
            Error() = created.error;
            Shared() = std::move(created.context);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(Shared()) << "no Vulkan context: " << Error();
        Shared()->TakeValidationMessages();
    }

    void TearDown() override {
        if (Shared()) {
            for (const std::string& message : Shared()->TakeValidationMessages()) {
                ADD_FAILURE() << "validation: " << message;
            }
        }
    }

    VulkanContext& ctx() { return *Shared(); }

private:
    // Never destroyed: destroying the instance unloads the driver, and
    // LeakSanitizer then finds what lavapipe keeps per instance without
    // being able to name it. Kept, it stays reachable.
    static std::unique_ptr<VulkanContext>& Shared() {
        static auto* context = new std::unique_ptr<VulkanContext>();
        return *context;
    }
    static std::string& Error() {
        static std::string error;
        return error;
    }
};

}  // namespace obl::view::test
