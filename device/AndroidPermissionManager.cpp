/*
 * Picks the storage permissions by API level and asks through the Java bridge for those that its
 * check reports as not granted. Java errors end here: a failed level query becomes 0 and a failed
 * request becomes a log line.
 */
#include "device/AndroidPermissionManager.h"

#include <string>

#include "engine/Log.h"
#include "engine/ThreadCheck.h"
#include "platform/android/Bridge.h"

namespace obl {

void AndroidPermissionManager::CheckAndRequestAllFilesAccess() {
    OBL_ASSERT_MAIN_THREAD();
    // An unreadable level counts as 0, is below 30 and so takes the read and write path.
    if (GetApiLevel() >= AllFilesAccessApiLevel) {
        RequestIfMissing(ManageExternalStorage);
        return;
    }
    // The second request follows at once; the system queues its dialog.
    RequestIfMissing(ReadExternalStorage);
    RequestIfMissing(WriteExternalStorage);
}

void AndroidPermissionManager::RequestIfMissing(const char* permission) {
    try {
        android::Bridge& bridge = android::Bridge::Current();
        if (!bridge.CheckSelfPermission(permission)) {
            // Shares the try block with the check, so a check that throws also skips the request.
            bridge.RequestPermission(permission);
        }
    } catch (const android::JavaError& e) {
        Log::Warning(std::string("Berechtigung ") + permission + " nicht anfragbar: " + e.what());
    }
}

int AndroidPermissionManager::GetApiLevel() const {
    try {
        android::Bridge& bridge = android::Bridge::Current();
        // Released when it leaves the scope, however the read ends.
        const android::JavaObject version = bridge.FindClass("android.os.Build$VERSION");
        return bridge.GetStaticIntField(version, "SDK_INT");
    } catch (const android::JavaError&) {
        return 0;
    }
}

}  // namespace obl
