#pragma once
// Asks Android for access to shared storage when its scene starts: all-files
// access from Android 11 (API level 30) on, reading and writing external
// storage below. Only asks; the user's answer changes nothing in the app.
// Main thread only.

#include "engine/Component.h"

namespace obl {

class AndroidPermissionManager : public Component {
public:
    static constexpr const char* ManageExternalStorage = "android.permission.MANAGE_EXTERNAL_STORAGE";
    static constexpr const char* ReadExternalStorage = "android.permission.READ_EXTERNAL_STORAGE";
    static constexpr const char* WriteExternalStorage = "android.permission.WRITE_EXTERNAL_STORAGE";
    /// The first API level with all-files access.
    static constexpr int AllFilesAccessApiLevel = 30;

    /// Requests what this Android version needs and the user has not granted
    /// yet; returns at once, without the answer. May be called any time.
    void CheckAndRequestAllFilesAccess();

    /// Requests `permission` unless it is granted. A bridge that fails is
    /// logged; nothing depends on the outcome.
    static void RequestIfMissing(const char* permission);

protected:
    void Start() override { CheckAndRequestAllFilesAccess(); }

private:
    /// The device's API level; 0 when it cannot be read.
    int GetApiLevel() const;
};

}  // namespace obl
