#pragma once
// The device's stable identifier, sent to the content server with every
// request. Derived from the machine id (/etc/machine-id, else
// /var/lib/dbus/machine-id) as a SHA-256 digest, so the raw machine id never
// leaves the device: 64 lower-case hex digits. Without a machine id, a random
// UUID (version 4, lower case) kept in "device-id.txt" in the persistent data
// folder, written through a temporary file and a rename so that a crash never
// leaves half an id. When that file can be neither read nor written, a random
// id that stays the same for the rest of the process, with a warning in the
// log. Any thread; no engine needed.

#include <filesystem>
#include <string>
#include <vector>

namespace obl {

class DeviceIdentity {
public:
    DeviceIdentity() = delete;

    static constexpr const char* kFileName = "device-id.txt";

    static std::string Get(const std::string& persistentDataPath);
    /// As Get, with the machine-id files to try in order (tests).
    static std::string Get(const std::string& persistentDataPath,
                           const std::vector<std::filesystem::path>& machineIdFiles);

    /// Whether `text` is a lower-case UUID version 4 as this class writes it.
    static bool IsUuidV4(const std::string& text);
    /// A fresh random UUID version 4.
    static std::string NewUuidV4();
};

}  // namespace obl
