// Digests as both sides spell them: lower-case hex of SHA-256, fed in pieces
// or read from a file in bounded chunks.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/Hex.h"
#include "protocol/Sha256.h"
#include "protocol/Sha256File.h"
#include "tests/support/TempDir.h"

namespace obl {
namespace {

using test::TempDir;

constexpr const char* EmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* AbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Fills n bytes that are the same on each run. i * 131 alone would repeat every 256 bytes; adding
// i / 251 shifts the sequence, so blocks that are swapped or read twice change the digest. Byte 1
// is 131, byte 2 is 262 & 0xff = 6, and byte 251 is 113 + 1 = 114.
std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>((i * 131 + i / 251) & 0xff);
    }
    return s;
}

TEST(HexTest, WritesTwoLowerCaseDigitsPerByte) {
    // 0x00 and 0x0f show that leading zeros are kept, so the text is always twice as long as the
    // input.
    const std::vector<unsigned char> bytes{0x00, 0x0f, 0xa5, 0xff, 0x10};
    EXPECT_EQ(Hex::Lower(bytes), "000fa5ff10");
    EXPECT_EQ(Hex::Lower({}), "");
}

TEST(Sha256Test, KnownDigestsInLowerCaseHex) {
    EXPECT_EQ(Sha256::OfText("").value(), EmptyDigest);
    EXPECT_EQ(Sha256::OfText("abc").value(), AbcDigest);
}

TEST(Sha256Test, PiecesOfAnySizeGiveTheDigestOfTheWhole) {
    const std::string data = Pattern((1 << 20) + 3);
    Sha256 sha;
    std::size_t at = 0;
    // SHA-256 works on blocks of 64 bytes, and these sizes fall around that limit: 1 + 0 + 63
    // fills one block exactly, 64 is a whole block and 65 leaves one byte over. The empty piece
    // must change nothing.
    for (std::size_t piece : {1u, 0u, 63u, 64u, 65u, 4096u}) {
        sha.Update(data.data() + at, piece);
        at += piece;
    }
    sha.Update(data.data() + at, data.size() - at);
    EXPECT_TRUE(sha.Ok());
    EXPECT_EQ(sha.Finish().value(), Sha256::OfText(data).value());
}

TEST(Sha256Test, FinishEndsTheDigest) {
    Sha256 sha;
    sha.Update("abc", 3);
    EXPECT_EQ(sha.Finish().value(), AbcDigest);
    // Feeding a finished digest does not start a new one; the next Finish reports the failure.
    sha.Update("abc", 3);
    const auto again = sha.Finish();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().step, DigestError::Step::Final);

    // Moving takes the finished state along and does not make the digest usable again.
    Sha256 moved = std::move(sha);
    EXPECT_FALSE(moved.Finish());
}

class Sha256FileTest : public ::testing::Test {
protected:
    std::filesystem::path Write(const std::string& content) {
        auto path = dir / "film.mp4";
        TempDir::Write(path, content);
        return path;
    }
    TempDir dir;
};

TEST_F(Sha256FileTest, ReadsInChunksAndAsksBeforeEveryRead) {
    const std::string content = Pattern(10);
    std::vector<std::int64_t> asked;
    const auto digest = Sha256File::OfPath(Write(content), 4, [&](std::int64_t hashed) {
        asked.push_back(hashed);
        return true;
    });
    EXPECT_EQ(digest.value(), Sha256::OfText(content).value());
    // Ten bytes in chunks of 4 are asked about at 0, 4 and 8, and once more at 10, before the read
    // that finds the end.
    EXPECT_EQ(asked, (std::vector<std::int64_t>{0, 4, 8, 10}));
}

TEST_F(Sha256FileTest, AnEmptyFileHasTheEmptyDigest) { EXPECT_EQ(Sha256File::OfPath(Write("")).value(), EmptyDigest); }

TEST_F(Sha256FileTest, StopsWhenAskedTo) {
    // Says yes at 0 and no at 4, so one chunk is hashed. The result is an error and not the digest
    // of those four bytes.
    const auto digest = Sha256File::OfPath(Write(Pattern(10)), 4, [](std::int64_t hashed) { return hashed < 4; });
    ASSERT_FALSE(digest);
    EXPECT_EQ(digest.error().step, DigestError::Step::Stopped);
}

TEST_F(Sha256FileTest, ADescriptorIsReadFromItsPositionAndStaysOpen) {
    const std::string content = Pattern(5000);
    const int fd = ::open(Write(content).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
    EXPECT_EQ(Sha256File::OfDescriptor(fd, 1000).value(), Sha256::OfText(content.substr(3)).value());
    // Closing succeeds only if the call above left the descriptor open.
    EXPECT_EQ(::close(fd), 0) << "still open";
}

TEST_F(Sha256FileTest, NamesTheFailingStepAndTheSystemsError) {
    const auto missing = Sha256File::OfPath(dir / "fehlt.mp4");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().step, DigestError::Step::Open);
    EXPECT_EQ(missing.error().code, std::errc::no_such_file_or_directory);

    // A folder can be opened for reading, and the first read is what fails, so the step differs
    // from that of a missing file.
    const auto folder = Sha256File::OfPath(dir.path());
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().step, DigestError::Step::Read);
    EXPECT_EQ(folder.error().code, std::errc::is_a_directory);
}

}  // namespace
}  // namespace obl
