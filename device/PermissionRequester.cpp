/*
 * Passes a single permission to the static check-and-request helper, without needing a manager
 * instance.
 */
#include "device/PermissionRequester.h"

#include "device/AndroidPermissionManager.h"

namespace obl {

void PermissionRequester::Start() {
    AndroidPermissionManager::RequestIfMissing(AndroidPermissionManager::ReadExternalStorage);
}

}  // namespace obl
