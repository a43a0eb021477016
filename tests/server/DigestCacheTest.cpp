/*
 * Checks that a file's SHA-256 is computed once per version and then remembered in the database. A
 * version is the path with its size and modification time, read from disk by VersionOf and handed
 * to the cache. HashesComputed tells a fresh computation from a remembered one, which equal
 * digests alone would not show. Restarts are imitated by opening a second cache on the same
 * database file.
 */
#include "server/DigestCache.h"

#include "server/AccessLog.h"
#include "server/Database.h"
#include "tests/server/ServerFixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace obl::server {
namespace {

namespace fs = std::filesystem;

class DigestCacheTest : public ::testing::Test {
protected:
    // Puts the modification time into one number of nanoseconds: 1'700'000'000 s and 5 ns become
    // 1'700'000'000'000'000'005.
    DigestCache::FileVersion VersionOf(const fs::path& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0);
        return {path, static_cast<std::int64_t>(st.st_size),
                static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
    }

    fs::path File() const { return _temp.Path() / "film.mp4"; }
    fs::path DbFile() const { return _temp.Path() / "digests.db"; }

    /// The cache over `db`; a failure to open it fails the test.
    std::unique_ptr<DigestCache> OpenCache(SqlStore& db) {
        auto cache = DigestCache::Open(db, _log);
        if (!cache) {
            // ASSERT can't be used in a function with a return value; the exception fails the test
            // and stops it before a missing cache is used.
            throw std::runtime_error(cache.error().message);
        }
        return std::move(*cache);
    }

    test::TempFolder _temp;
    std::ostringstream _logText;
    AccessLog _log{_logText};
};

TEST_F(DigestCacheTest, HashesOncePerVersionAcrossRestarts) {
    const std::string content = test::Pattern(3 * 1024 * 1024 + 17);
    test::WriteFile(File(), content);
    {
        const auto db = test::OpenDatabase(DbFile());
        const auto cache = OpenCache(*db);
        EXPECT_EQ(cache->Sha256(VersionOf(File())), test::Sha256Hex(content));
        EXPECT_EQ(cache->Sha256(VersionOf(File())), test::Sha256Hex(content));
        EXPECT_EQ(cache->HashesComputed(), 1u);
    }
    const auto db = test::OpenDatabase(DbFile());
    const auto restarted = OpenCache(*db);
    EXPECT_EQ(restarted->Sha256(VersionOf(File())), test::Sha256Hex(content));
    // Zero computations, so the digest came from the database file the first cache wrote.
    EXPECT_EQ(restarted->HashesComputed(), 0u);
}

TEST_F(DigestCacheTest, ANewVersionIsHashedAgain) {
    const auto db = test::OpenDatabase(DbFile());
    const auto cache = OpenCache(*db);
    test::WriteFile(File(), "abc");
    EXPECT_EQ(cache->Sha256(VersionOf(File())), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // Same size, new content and modification time: the old digest must not stick.
    test::WriteFile(File(), "abd");
    // Sets the modification time by hand, since two quick writes can end up with the same
    // timestamp. UTIME_OMIT leaves the access time alone.
    const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, File().c_str(), times, 0), 0);
    EXPECT_EQ(cache->Sha256(VersionOf(File())), test::Sha256Hex("abd"));
    EXPECT_EQ(cache->HashesComputed(), 2u);
}

TEST_F(DigestCacheTest, AVersionThatIsNoLongerOnDiskGetsNoDigest) {
    const auto db = test::OpenDatabase(DbFile());
    const auto cache = OpenCache(*db);
    test::WriteFile(File(), "abc");
    auto version = VersionOf(File());
    // The file has three bytes, so this describes a version that isn't there.
    version.sizeBytes = 4;
    EXPECT_FALSE(cache->Sha256(version));
    EXPECT_FALSE(cache->Sha256({_temp.Path() / "missing.mp4", 1, 1}));
}

TEST_F(DigestCacheTest, ACancelledDigestIsNotRemembered) {
    test::WriteFile(File(), "abc");
    const auto db = test::OpenDatabase(DbFile());
    {
        const auto cache = OpenCache(*db);
        cache->Cancel();
        EXPECT_FALSE(cache->Sha256(VersionOf(File())));
    }
    const auto next = OpenCache(*db);
    EXPECT_EQ(next->Sha256(VersionOf(File())), test::Sha256Hex("abc"));
    // One computation here shows that the cancelled attempt left nothing in the database.
    EXPECT_EQ(next->HashesComputed(), 1u);
}

TEST_F(DigestCacheTest, ConcurrentRequestsShareOneComputation) {
    const std::string content = test::Pattern(8 * 1024 * 1024);
    test::WriteFile(File(), content);
    const auto db = test::OpenDatabase(DbFile());
    const auto cache = OpenCache(*db);
    const auto version = VersionOf(File());
    std::vector<std::optional<std::string>> results(6);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        // Each thread writes to its own element, and the vector isn't resized while they run, so
        // the references stay valid.
        threads.emplace_back([&cache, &version, &result] { result = cache->Sha256(version); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& result : results) {
        EXPECT_EQ(result, test::Sha256Hex(content));
    }
    EXPECT_EQ(cache->HashesComputed(), 1u);
}

}  // namespace
}  // namespace obl::server
