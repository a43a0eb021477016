// The local manifest: JSON form, defaults, lookups and crash-safe saving.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include "content/LocalManifest.h"
#include "engine/LogCapture.h"
#include "protocol/SafeName.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ResultFailure.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

using test::FileSizeLimit;
using test::TempDir;

// Checks the manifest's lookups, the exact text it saves, and what loading makes of missing,
// broken, oversized or partly unusable files. Load never fails outright: it returns what it could
// use and reports trouble as a log warning, while Save returns a result whose failure text the
// tests examine. Saving goes through real files in a temporary folder, where a temporary file is
// written first and then takes the manifest's name; the tests with inotify, a size limit and a
// killed writer look at that step from different sides. The killed writer is another test in this
// binary, started by its name.
TEST(LocalManifestTest, SetReplacesTheFirstEntryOfASlotAndAppendsNewOnes) {
    LocalManifest m;
    // Filled directly because Set could not build this: it would replace the first entry of slot 1
    // instead of adding a second.
    m.entries = {{1, "a", "a.mp4"}, {2, "b", "b.mp4"}, {1, "dup", "dup.mp4"}};
    EXPECT_EQ(m.GetHash(1), "a");
    EXPECT_EQ(m.GetFileName(1), "a.mp4");
    EXPECT_FALSE(m.GetHash(7));
    EXPECT_FALSE(m.GetFileName(7));
    // Slot 1 exists, so its first entry changes in place and the later duplicate stays as it was.
    // Slot 5 is new and goes to the end, which makes four entries.
    m.Set(1, "neu", "neu.mp4");
    m.Set(5, "e", "e.mp4");
    EXPECT_EQ(m.entries, (std::vector<LocalManifest::Entry>{
                             {1, "neu", "neu.mp4"}, {2, "b", "b.mp4"}, {1, "dup", "dup.mp4"}, {5, "e", "e.mp4"}}));
}

TEST(LocalManifestTest, SaveWritesOneCompactLineAndLoadReadsItBack) {
    TempDir dir;
    const std::string path = (dir / "oefen" / "manifest.local.json").string();
    LocalManifest m;
    m.Set(1, "abc", "Film 01 (neu).mp4");
    // An empty hash is a valid stored value: it is written as "" and must survive the round trip.
    m.Set(2, "", "b.mp4");
    ASSERT_EQ(test::Failure(m.Save(path)), std::nullopt);  // creates the missing folder
    // Compares the raw text, so a change of key order or spacing shows here even if Load would
    // still accept it.
    EXPECT_EQ(
        TempDir::Read(path),
        R"({"entries":[{"slot":1,"sha256":"abc","fileName":"Film 01 (neu).mp4"},{"slot":2,"sha256":"","fileName":"b.mp4"}]})");
    EXPECT_EQ(LocalManifest::Load(path), m);
    // Nothing but the manifest is left in the folder (no temporary files).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "oefen"), {}), 1);
}

struct LoadCase {
    const char* name;
    std::optional<std::string> content;  // absent: no file
    // False also for an empty file and an empty object: both count as nothing stored yet, not as
    // damage.
    bool warns;
};

class LocalManifestLoadTest : public ::testing::TestWithParam<LoadCase> {};

TEST_P(LocalManifestLoadTest, NeverFailsAndWarnsOnlyForUnreadableFiles) {
    const LoadCase& c = GetParam();
    TempDir dir;
    const auto path = dir / "manifest.local.json";
    if (c.content) {
        TempDir::Write(path, *c.content);
    }
    LogCapture log;
    const LocalManifest m = LocalManifest::Load(path.string());
    EXPECT_TRUE(m.entries.empty());
    // Looks only for the fixed text; the reason that follows it is left open.
    EXPECT_EQ(log.Count(LogLevel::Warning, "Lokales Manifest unlesbar, wird neu angelegt: "), c.warns ? 1 : 0);
    if (c.content) {
        EXPECT_EQ(TempDir::Read(path), *c.content) << "the unreadable file stays until the next save";
    }
}

INSTANTIATE_TEST_SUITE_P(Files, LocalManifestLoadTest,
                         ::testing::Values(LoadCase{"missing", std::nullopt, false}, LoadCase{"empty", "", false},
                                           LoadCase{"emptyObject", "{}", false},
                                           LoadCase{"invalidJson", "{\"entries\":[", true},
                                           LoadCase{"wrongType", R"({"entries":"x"})", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LocalManifestTest, EntriesNoRunWritesAreDroppedAndTheValidOnesKept) {
    TempDir dir;
    const auto path = dir / "manifest.local.json";
    // Slots 0 and -3 are below 1 and the second slot 1 is a duplicate, so three of the five
    // entries go. Of two entries for one slot the first wins.
    TempDir::Write(path,
                   R"({"entries":[{"slot":0,"sha256":"n","fileName":"n.mp4"},)"
                   R"({"slot":1,"sha256":"a","fileName":"a.mp4"},{"slot":-3,"sha256":"m","fileName":"m.mp4"},)"
                   R"({"slot":2,"sha256":"b","fileName":"../b.mp4"},{"slot":1,"sha256":"dup","fileName":"d.mp4"}]})");
    LogCapture log;
    const LocalManifest m = LocalManifest::Load(path.string());
    EXPECT_EQ(m.entries, (std::vector<LocalManifest::Entry>{{1, "a", "a.mp4"}, {2, "b", "../b.mp4"}}))
        << "an unsafe name is the sync run's to refuse, not the reader's";
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{
                  "Lokales Manifest: 3 unbrauchbare Einträge übergangen (Slot kleiner als 1 oder doppelt)"});
}

TEST(LocalManifestTest, AFileBeyondTheLimitIsUnreadableWithoutBeingReadWhole) {
    TempDir dir;
    const auto path = dir / "manifest.local.json";
    // This device never reports an end and has no file length to check beforehand, so the limit
    // has to act during the read; without it the load would not come back.
    std::filesystem::create_symlink("/dev/zero", path);
    LogCapture log;
    EXPECT_TRUE(LocalManifest::Load(path.string()).entries.empty());
    // 4194304 is 4 * 1024 * 1024, that is 4 MiB.
    EXPECT_EQ(log.Messages(LogLevel::Warning),
              std::vector<std::string>{"Lokales Manifest unlesbar, wird neu angelegt: '" + path.string() +
                                       "' größer als 4194304 Bytes"});
}

TEST(LocalManifestTest, AReadErrorWarnsAndAFolderCountsAsNoFile) {
    TempDir dir;
    const auto path = dir / "manifest.local.json";
    LogCapture log;
    // Reading /proc/self/mem from offset 0 fails with EIO: an unreadable medium.
    std::filesystem::create_symlink("/proc/self/mem", path);
    EXPECT_TRUE(LocalManifest::Load(path.string()).entries.empty());
    EXPECT_EQ(log.Count(LogLevel::Warning, "Lokales Manifest unlesbar, wird neu angelegt: "), 1);

    // Removes the link itself, not what it points to, and so frees the name for a folder.
    std::filesystem::remove(path);
    std::filesystem::create_directories(path);
    log.Clear();
    EXPECT_TRUE(LocalManifest::Load(path.string()).entries.empty());
    EXPECT_EQ(log.Count(LogLevel::Warning), 0);
}

TEST(LocalManifestTest, SaveFailureGivesItsReasonAndLeavesThePreviousFile) {
    TempDir dir;
    const std::string path = (dir / "manifest.local.json").string();
    LocalManifest before;
    before.Set(1, "alt", "a.mp4");
    ASSERT_EQ(test::Failure(before.Save(path)), std::nullopt);
    LocalManifest after = before;
    after.Set(2, "neu", "b.mp4");
    {
        // The opening {"entries":[ alone takes 12 characters, so 16 bytes run out inside the first
        // entry and the write breaks off part-way. The block ends the limit before the checks that
        // follow.
        const FileSizeLimit full(16);
        const std::optional<std::string> fehler = test::Failure(after.Save(path));
        ASSERT_TRUE(fehler.has_value());
        // Only the fixed middle of the message is compared, as the system's reason after it may
        // differ.
        EXPECT_NE(fehler->find("' fehlgeschlagen: "), std::string::npos) << *fehler;
    }
    // The old version has slot 1 alone; finding slot 2 here would mean the failed save had reached
    // the real file.
    EXPECT_EQ(LocalManifest::Load(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1)
        << "the failed temporary file is removed";
}

TEST(LocalManifestTest, SaveReplacesAtomicallySoAReaderNeverSeesAHalfFile) {
    // A killed writer leaves at worst a stray temporary file beside the old
    // manifest: simulate one and check that loading ignores it and the next
    // save still succeeds.
    TempDir dir;
    const std::string path = (dir / "manifest.local.json").string();
    LocalManifest m;
    m.Set(1, "h", "a.mp4");
    ASSERT_EQ(test::Failure(m.Save(path)), std::nullopt);
    // Broken off inside a key on purpose: had Load picked up this file, the comparison with m
    // would fail.
    TempDir::Write(dir / ".manifest.local.json.tmp-dead", R"({"entries":[{"slot":1,"sha)");
    EXPECT_EQ(LocalManifest::Load(path), m);
    m.Set(2, "i", "b.mp4");
    ASSERT_EQ(test::Failure(m.Save(path)), std::nullopt);
    EXPECT_EQ(LocalManifest::Load(path), m);
}

TEST(LocalManifestTest, EveryNameASaveWritesIsOneNoSlotMayTake) {
    TempDir dir;
    // Non-blocking, so that the read loop below ends once the queue is empty instead of waiting
    // for further events.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // IN_CREATE reports the temporary file and IN_MOVED_TO the name it gets by renaming. The watch
    // must be in place before the save, since earlier events are not delivered.
    ASSERT_GE(::inotify_add_watch(watch, dir.str().c_str(), IN_CREATE | IN_MOVED_TO), 0);
    LocalManifest m;
    m.Set(1, "h", "a.mp4");
    ASSERT_EQ(test::Failure(m.Save((dir / "manifest.local.json").string())), std::nullopt);

    std::vector<std::string> written;
    // The bytes are read as inotify_event records below, which a plain char array would not be
    // aligned for.
    alignas(inotify_event) char buffer[4096];
    // One read can return several records, hence the inner loop over the n bytes received.
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            written.emplace_back(event->name);
            // Records differ in length: a fixed header, then len bytes for the name including its
            // padding. A step of the header size alone would land inside the name.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    ASSERT_EQ(written.size(), 2u) << "the temporary file, then the manifest it becomes";
    for (const auto& name : written) {
        // If such a name passed as a safe file name, a slot could claim it and its video would
        // collide with the save.
        EXPECT_FALSE(SafeName::IstSichererDateiname(name)) << name;
    }
}

}  // namespace
}  // namespace obl

// --- a writer killed at random moments never leaves an unreadable manifest ---

namespace obl {
namespace {

// All 200 entries carry the same hash, 64 times one letter chosen by n, so a file mixed from two
// successive versions would show two letters. The letters repeat after 26: n = 27 gives 'b', just
// as n = 1 does.
LocalManifest Version(int n) {
    LocalManifest m;
    // Large enough that a write takes several system calls' worth of time.
    for (int slot = 1; slot <= 200; ++slot) {
        m.Set(slot, std::string(64, static_cast<char>('a' + n % 26)), "video-" + std::to_string(slot) + ".mp4");
    }
    return m;
}

// Runs only inside the child process that KilledWriterLeavesAReadableManifest starts.
TEST(LocalManifestCrashWriter, DISABLED_WriteForever) {
    // The child is a fresh start of the binary and shares no variables with its parent, so the
    // path comes through the environment.
    const char* path = std::getenv("OBL_CRASH_WRITER_PATH");
    ASSERT_NE(path, nullptr);
    // Has no end of its own: the loop runs until the parent kills the process or a save fails.
    for (int n = 0;; ++n) {
        ASSERT_EQ(test::Failure(Version(n).Save(path)), std::nullopt);
    }
}

TEST(LocalManifestTest, KilledWriterLeavesAReadableManifest) {
    TempDir dir;
    const std::string path = (dir / "manifest.local.json").string();
    // Saved before the first child starts, so a round whose child dies before finishing any save
    // still finds a complete file.
    ASSERT_EQ(test::Failure(Version(0).Save(path)), std::nullopt);
    // Everything the child needs is prepared before fork: between fork and
    // exec only async-signal-safe calls are allowed.
    std::string env = "OBL_CRASH_WRITER_PATH=" + path;
    // Points into env, which must therefore stay alive and unchanged through all rounds. This one
    // variable is the child's whole environment.
    char* envp[] = {env.data(), nullptr};
    // The wait before the kill grows by 3 ms a round, from 20 ms to 77 ms in the last, so the
    // signal falls at different points of the writing.
    for (int round = 0; round < 20; ++round) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execle("/proc/self/exe", "writer", "--gtest_filter=LocalManifestCrashWriter.DISABLED_WriteForever",
                     "--gtest_also_run_disabled_tests", static_cast<char*>(nullptr), envp);
            ::_exit(127);
        }
        ::usleep(static_cast<useconds_t>(20000 + round * 3000));
        ::kill(child, SIGKILL);
        // Waiting for the child ensures that it is dead before the file is read, and leaves no
        // zombie behind.
        int status = 0;
        ::waitpid(child, &status, 0);
        LogCapture log;
        const LocalManifest m = LocalManifest::Load(path);
        EXPECT_EQ(log.Count(LogLevel::Warning), 0) << "round " << round;
        ASSERT_EQ(m.entries.size(), 200u) << "round " << round;
        // The first entry's letter tells the version: 'c' leads to Version(2), which all other
        // entries must then match. Version(28) would look the same, which does no harm here.
        EXPECT_EQ(m, Version(m.entries[0].sha256[0] - 'a')) << "a whole version, never a mix";
    }
}

}  // namespace
}  // namespace obl
