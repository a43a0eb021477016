/*
 * Resolves the id in two stages: the machine-id candidates are checked and hashed first, and the
 * data folder is consulted when they give nothing. In that second stage a stored UUID is reused,
 * and a missing or malformed one is replaced by a new one written to disk. If reading or writing
 * fails, the process-wide fallback id takes over. Reading, creating and falling back happen under
 * one mutex, so concurrent callers agree on the id.
 */
#include "platform/DeviceIdentity.h"

#include <openssl/rand.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <utility>

#include "engine/AtomicFile.h"
#include "engine/Log.h"
#include "protocol/Hex.h"
#include "protocol/Sha256.h"

namespace obl {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPrefix = "Geräte-ID: ";
// Mixed into the digest so that our id differs from any other program's
// digest of the same machine id.
constexpr const char* kDigestSalt = "obl device id\n";

// The predicate takes unsigned char because std::isspace is undefined for negative char values.
// Text that is all whitespace is emptied by the first erase, which leaves the second nothing to
// do.
std::string Trim(std::string s) {
    const auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    s.erase(s.begin(), std::find_if(s.begin(), s.end(), notSpace));
    s.erase(std::find_if(s.rbegin(), s.rend(), notSpace).base(), s.end());
    return s;
}

// A machine id is 32 hex digits; systemd writes "uninitialized" before first boot.
bool IsMachineId(const std::string& s) {
    return s.size() == 32 && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// Absent means the file could not be opened or the read hit an I/O error. An empty file yields an
// empty string instead, because getline then sets failbit but not badbit, so callers see malformed
// content.
std::optional<std::string> ReadFirstLine(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
        return std::nullopt;
    }
    std::string line;
    std::getline(in, line);
    if (in.bad()) {
        return std::nullopt;
    }
    return Trim(line);
}

std::optional<std::string> FromMachineId(const std::vector<fs::path>& files) {
    for (const auto& file : files) {
        const auto id = ReadFirstLine(file);
        if (!id || !IsMachineId(*id)) {
            continue;
        }
        // Case is folded before hashing so that the same machine id spelled in upper or lower case
        // gives the same digest.
        std::string lower = *id;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (auto digest = Sha256::OfText(kDigestSalt + lower)) {
            return std::move(*digest);
        }
        Log::Warning(std::string(kPrefix) + "SHA-256 nicht verfügbar, die Maschinenkennung bleibt ungenutzt.");
        return std::nullopt;
    }
    return std::nullopt;
}

// The meaning of value depends on kind: the id for Found, the error text for Unreadable, empty for
// the other two.
struct StoredId {
    enum class Kind { Found, Missing, Invalid, Unreadable } kind;
    std::string value;
};

StoredId ReadStored(const fs::path& file) {
    std::error_code ec;
    const bool exists = fs::exists(file, ec);
    // A file that does not exist is not an error here; ec is set when its status cannot be
    // determined, for instance in a folder without search permission.
    if (ec) {
        return {StoredId::Kind::Unreadable, ec.message()};
    }
    if (!exists) {
        return {StoredId::Kind::Missing, {}};
    }
    const auto line = ReadFirstLine(file);
    if (!line) {
        return {StoredId::Kind::Unreadable, std::strerror(errno)};
    }
    if (!DeviceIdentity::IsUuidV4(*line)) {
        return {StoredId::Kind::Invalid, {}};
    }
    return {StoredId::Kind::Found, *line};
}

// The short error text of the device-id warnings: the failing step and why.
std::string DescribeWriteError(const AtomicWriteError& e) {
    using Step = AtomicWriteError::Step;
    const char* step = "write";
    switch (e.step) {
        case Step::CreateFolder:
            step = "mkdir";
            break;
        case Step::Create:
            step = "open";
            break;
        case Step::Write:
            step = "write";
            break;
        case Step::Sync:
        case Step::Close:
            step = "fsync";
            break;
        case Step::Rename:
            step = "rename";
            break;
    }
    return std::string(step) + ": " + e.code.message();
}

// One id for the rest of the process when none can be kept on disk.
std::string ProcessFallback(const std::string& candidate) {
    // The first candidate wins and later ones are ignored, so repeated failures in one process
    // keep giving the same id.
    static std::mutex mutex;
    static std::optional<std::string> id;
    std::lock_guard lock(mutex);
    if (!id) {
        id = candidate;
    }
    return *id;
}

std::string FromDataFolder(const std::string& persistentDataPath) {
    // Two threads asking at once on a first run would otherwise each write an
    // id of their own, and one would keep an id that is not the one on disk.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    const fs::path file = fs::path(persistentDataPath) / DeviceIdentity::kFileName;
    const StoredId stored = ReadStored(file);
    if (stored.kind == StoredId::Kind::Found) {
        return stored.value;
    }
    // An unreadable file is left alone, since it may hold a valid id that can be read on a later
    // start. An invalid one falls through and is overwritten.
    if (stored.kind == StoredId::Kind::Unreadable) {
        Log::Warning(std::string(kPrefix) + file.string() + " nicht lesbar (" + stored.value +
                     "), es gilt bis zum Neustart eine zufällige ID.");
        return ProcessFallback(DeviceIdentity::NewUuidV4());
    }
    if (stored.kind == StoredId::Kind::Invalid) {
        Log::Warning(std::string(kPrefix) + file.string() + " enthält keine gültige ID und wird neu geschrieben.");
    }
    std::string id = DeviceIdentity::NewUuidV4();
    // The trailing newline is harmless, as ReadFirstLine strips it before the id is checked.
    if (const auto written = ReplaceFileAtomically(file, id + "\n"); !written) {
        Log::Warning(std::string(kPrefix) + file.string() + " nicht schreibbar (" +
                     DescribeWriteError(written.error()) + "), es gilt bis zum Neustart eine zufällige ID.");
        return ProcessFallback(id);
    }
    return id;
}

}  // namespace

std::string DeviceIdentity::Get(const std::string& persistentDataPath) {
    return Get(persistentDataPath, {"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

std::string DeviceIdentity::Get(const std::string& persistentDataPath, const std::vector<fs::path>& machineIdFiles) {
    if (auto id = FromMachineId(machineIdFiles)) {
        return *id;
    }
    return FromDataFolder(persistentDataPath);
}

// Checks the 8-4-4-4-12 layout: 36 characters with hyphens at 8, 13, 18 and 23. Upper-case digits
// are rejected.
bool DeviceIdentity::IsUuidV4(const std::string& text) {
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    const char variant = text[19];
    return text[14] == '4' && (variant == '8' || variant == '9' || variant == 'a' || variant == 'b');
}

std::string DeviceIdentity::NewUuidV4() {
    std::array<unsigned char, 16> b{};
    if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1) {
        // The OpenSSL generator should not fail; if it does, the OS source is
        // good enough for an identifier (it is not a secret).
        std::random_device rd;
        for (auto& byte : b) {
            byte = static_cast<unsigned char>(rd());
        }
    }
    // The high four bits become the version: 0xab turns into 0x4b. This byte supplies hex digits
    // 12 and 13, so the 4 lands at text index 14, where IsUuidV4 expects it.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // The top two bits become binary 10: 0xff turns into 0xbf, so text index 19 is always 8, 9, a
    // or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    const std::string h = Hex::Lower(b);
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" + h.substr(20);
}

}  // namespace obl
