/*
 * Checks how the device gets its identity: a hash of the machine ID if a usable one is found,
 * otherwise a random version 4 UUID kept in the data folder. The tests pass their own candidate
 * files and data folder, so the host's real machine ID plays no part. Captured log warnings show
 * when the stored ID was replaced or could not be saved.
 */
#include "platform/DeviceIdentity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/JoiningThread.h"
#include "engine/LogCapture.h"

namespace obl {
namespace {

namespace fs = std::filesystem;

class DeviceIdentityTest : public ::testing::Test {
protected:
    DeviceIdentityTest() {
        fs::create_directories(root);
        fs::create_directories(data);
    }
    ~DeviceIdentityTest() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The stream is a temporary, so the file is flushed and closed by the end of the statement and
    // can be read by the next one.
    static void Write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
    // Returns the first line without its line break, or an empty string if the file cannot be
    // opened.
    static std::string Read(const fs::path& file) {
        std::ifstream in(file);
        std::string line;
        std::getline(in, line);
        return line;
    }

    // Process ID and test name keep tests that run in parallel out of each other's folders. The
    // paths below are built from root, so it has to be declared first.
    fs::path root = fs::temp_directory_path() / ("obl-device-id-" + std::to_string(::getpid()) + "-" +
                                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path data = root / "data";
    fs::path machineId = root / "machine-id";
    fs::path missing = root / "no-machine-id";
    LogCapture log;
};

TEST_F(DeviceIdentityTest, MachineIdIsHashedAndStable) {
    const std::string raw = "0123456789abcdef0123456789abcdef";
    Write(machineId, raw + "\n");
    // The first candidate does not exist, so the search must go on to the second instead of
    // falling back to a UUID.
    const std::string id = DeviceIdentity::Get(data.string(), {missing, machineId});
    EXPECT_EQ(id.size(), 64u);
    EXPECT_EQ(id.find(raw), std::string::npos);
    EXPECT_EQ(DeviceIdentity::Get(data.string(), {machineId}), id);
    Write(machineId, "0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(DeviceIdentity::Get(data.string(), {machineId}), id) << "case of the hex digits";
    Write(machineId, "fedcba9876543210fedcba9876543210");
    EXPECT_NE(DeviceIdentity::Get(data.string(), {machineId}), id);
    // An ID derived from the machine is computed anew on each call and leaves no file in the data
    // folder.
    EXPECT_FALSE(fs::exists(data / "device-id.txt"));
}

TEST_F(DeviceIdentityTest, WithoutMachineIdAUuidIsKeptInTheDataFolder) {
    // The file can be read but its text is no machine ID, so it must count as absent and not be
    // hashed.
    Write(machineId, "uninitialized\n");
    const std::string id = DeviceIdentity::Get(data.string(), {missing, machineId});
    EXPECT_TRUE(DeviceIdentity::IsUuidV4(id)) << id;
    EXPECT_EQ(Read(data / "device-id.txt"), id);
    EXPECT_EQ(DeviceIdentity::Get(data.string(), {missing}), id);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
    for (const auto& entry : fs::directory_iterator(data)) {
        EXPECT_EQ(entry.path().filename(), "device-id.txt") << "temporary file left behind";
    }
}

TEST_F(DeviceIdentityTest, CorruptStoredIdIsReplaced) {
    Write(data / "device-id.txt", "kaputt");
    const std::string id = DeviceIdentity::Get(data.string(), {missing});
    EXPECT_TRUE(DeviceIdentity::IsUuidV4(id));
    EXPECT_EQ(Read(data / "device-id.txt"), id);
    // The warning belongs to a damaged file; a first run without any file stays silent, as the
    // test above checks.
    EXPECT_EQ(log.Count(LogLevel::Warning, "keine gültige ID"), 1);
}

TEST_F(DeviceIdentityTest, UnwritableFolderGivesAProcessStableIdAndAWarning) {
    // A folder below a plain file can be neither created nor written, even by root.
    Write(root / "datei", "x");
    const fs::path folder = root / "datei" / "data";
    const std::string first = DeviceIdentity::Get(folder.string(), {missing});
    const std::string second = DeviceIdentity::Get(folder.string(), {missing});
    EXPECT_TRUE(DeviceIdentity::IsUuidV4(first));
    EXPECT_EQ(first, second);
    // The ID stays the same within the process, yet both calls warn, hence two entries.
    EXPECT_EQ(log.Count(LogLevel::Warning, "nicht schreibbar"), 2);
}

TEST_F(DeviceIdentityTest, ThreadsAskingAtOnceOnAFirstRunGetTheIdOnDisk) {
    constexpr int kThreads = 8;
    std::vector<std::string> ids(kThreads);
    {
        // The block ends before the results are read, so the threads have been joined by then.
        // Each thread writes its own slot of a vector sized beforehand, so the slots need no lock.
        std::vector<JoiningThread> threads;
        for (int i = 0; i < kThreads; ++i) {
            threads.emplace_back(
                [&, i] { ids[static_cast<std::size_t>(i)] = DeviceIdentity::Get(data.string(), {missing}); });
        }
    }
    const std::string onDisk = Read(data / "device-id.txt");
    EXPECT_TRUE(DeviceIdentity::IsUuidV4(onDisk)) << onDisk;
    for (const auto& id : ids) {
        // Several threads may find no file and make an ID of their own, but all must return the
        // one that ended up on disk.
        EXPECT_EQ(id, onDisk);
    }
}

TEST(UuidTest, FreshIdsAreVersion4AndDistinct) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string id = DeviceIdentity::NewUuidV4();
        EXPECT_TRUE(DeviceIdentity::IsUuidV4(id)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 100u);
    // The version is the first digit of the third group: 1 in 12d3 here, 4 in 42d3 below, which
    // fails just for its capitals.
    EXPECT_FALSE(DeviceIdentity::IsUuidV4("123e4567-e89b-12d3-a456-426614174000"));  // version 1
    EXPECT_FALSE(DeviceIdentity::IsUuidV4("123E4567-E89B-42D3-A456-426614174000"));  // upper case
}

}  // namespace
}  // namespace obl
