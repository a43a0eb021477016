// Linked into every test program that uses the shared fixtures (an interface
// source of obl_test_support), so the exemptions hold whichever fixtures a
// program pulls in.

#if defined(__SANITIZE_THREAD__)
// cpp-httplib comes as an uninstrumented shared library: ThreadSanitizer does
// not see the synchronisation inside it (function-local statics, std::regex
// state) and reports its own threads' memcmp/memcpy on its own data as races.
// Only calls made from inside that library are exempt; our handlers stay
// checked.
// libcrypto is in the same position: the digest workers run detached, so at
// exit OpenSSL's own clean-up frees tables that a finished worker once read,
// with no join for the sanitizer to see.
// FFmpeg hands pictures between its codec threads with atomics the sanitizer
// cannot see, so a buffer one of them allocated and the decoder thread frees
// reads as a race. Our side never shares FFmpeg's objects across threads.
// The Vulkan validation layer and Mesa's lavapipe are uninstrumented too:
// the layer guards its object tables with locks the sanitizer sees only in
// part, and lavapipe's worker threads hand work over with futexes and
// atomics of their own. Our renderer's handoff to the GPU is its fences.
// The OpenXR loader, the test runtime and the OpenXR validation layer are in
// the same position, with threads of their own (the runtime's compositor and
// remote driver); what they share among themselves is theirs. Our frame loop
// stays checked.
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libcpp-httplib.so\n"
           "called_from_lib:libcrypto.so.3\n"
           "called_from_lib:libavcodec.so\n"
           "called_from_lib:libavutil.so\n"
           "called_from_lib:libavformat.so\n"
           "called_from_lib:libswscale.so\n"
           "called_from_lib:libswresample.so\n"
           "race:libopenxr_loader.so.1\n"
           "race:libXrApiLayer_core_validation.so\n"
           "race:libvulkan.so.1\n"
           "race:libVkLayer_khronos_validation.so\n"
           "race:libopenxr_monado.so\n"
           "race:libvulkan_lvp.so\n";
}
#endif

#if defined(__SANITIZE_ADDRESS__)
// Lavapipe keeps per-device allocations that LeakSanitizer cannot follow
// while the driver is loaded (the Vulkan tests keep their instance for that
// reason, see tests/view/VulkanFixture.h). Only allocations made inside the
// driver itself are exempt.
extern "C" const char* __lsan_default_suppressions() { return "leak:libvulkan_lvp.so\n"; }
#endif
