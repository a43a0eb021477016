/*
 * Turns a VkResult into text for error messages: a switch gives the spelling of a listed code, and
 * VulkanFailure puts that text in brackets after the caller's words.
 */
#include "view/vulkan/VulkanResult.h"

namespace obl::view {

std::string VkResultName(VkResult result) {
    switch (result) {
// One argument gives both the case label and, through #, the returned text, so the two cannot
// drift apart.
#define OBL_VK_RESULT(name) \
    case name:              \
        return #name;
        // List a value once only: an alias such as VK_ERROR_OUT_OF_POOL_MEMORY_KHR would be a
        // duplicate case and not compile.
        OBL_VK_RESULT(VK_SUCCESS)
        OBL_VK_RESULT(VK_NOT_READY)
        OBL_VK_RESULT(VK_TIMEOUT)
        OBL_VK_RESULT(VK_EVENT_SET)
        OBL_VK_RESULT(VK_EVENT_RESET)
        OBL_VK_RESULT(VK_INCOMPLETE)
        OBL_VK_RESULT(VK_ERROR_OUT_OF_HOST_MEMORY)
        OBL_VK_RESULT(VK_ERROR_OUT_OF_DEVICE_MEMORY)
        OBL_VK_RESULT(VK_ERROR_INITIALIZATION_FAILED)
        OBL_VK_RESULT(VK_ERROR_DEVICE_LOST)
        OBL_VK_RESULT(VK_ERROR_MEMORY_MAP_FAILED)
        OBL_VK_RESULT(VK_ERROR_LAYER_NOT_PRESENT)
        OBL_VK_RESULT(VK_ERROR_EXTENSION_NOT_PRESENT)
        OBL_VK_RESULT(VK_ERROR_FEATURE_NOT_PRESENT)
        OBL_VK_RESULT(VK_ERROR_INCOMPATIBLE_DRIVER)
        OBL_VK_RESULT(VK_ERROR_TOO_MANY_OBJECTS)
        OBL_VK_RESULT(VK_ERROR_FORMAT_NOT_SUPPORTED)
        OBL_VK_RESULT(VK_ERROR_FRAGMENTED_POOL)
        OBL_VK_RESULT(VK_ERROR_UNKNOWN)
        OBL_VK_RESULT(VK_ERROR_OUT_OF_POOL_MEMORY)
        OBL_VK_RESULT(VK_ERROR_INVALID_EXTERNAL_HANDLE)
        OBL_VK_RESULT(VK_ERROR_FRAGMENTATION)
        OBL_VK_RESULT(VK_ERROR_INVALID_OPAQUE_CAPTURE_ADDRESS)
        OBL_VK_RESULT(VK_ERROR_SURFACE_LOST_KHR)
        OBL_VK_RESULT(VK_ERROR_NATIVE_WINDOW_IN_USE_KHR)
        OBL_VK_RESULT(VK_SUBOPTIMAL_KHR)
        OBL_VK_RESULT(VK_ERROR_OUT_OF_DATE_KHR)
        OBL_VK_RESULT(VK_ERROR_VALIDATION_FAILED_EXT)
#undef OBL_VK_RESULT
        default:
            break;
    }
    // Reached by any code not listed above; errors are negative, so -5000 gives "VkResult -5000".
    return "VkResult " + std::to_string(static_cast<int>(result));
}

std::string VulkanFailure(std::string_view what, VkResult result) {
    // The copy into a std::string comes first because + does not join a string_view to a literal.
    return std::string(what) + " (" + VkResultName(result) + ")";
}

}  // namespace obl::view
