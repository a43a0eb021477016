/*
 * Checks that the worker writes pictures at the size it was built with, names the file it could
 * not write and still goes on, and finishes what was handed in before it is destroyed.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/TempDir.h"
#include "view/PngFile.h"
#include "view/SnapshotWorker.h"

namespace obl::view {
namespace {

TEST(SnapshotWorkerTest, WritesPicturesOfTheRequestedSizeInOrderAndNamesWhatFailed) {
    test::TempDir dir;
    {
        SnapshotWorker worker({48, 32, 100.0f, 2});
        EXPECT_TRUE(worker.Submit(HeadView{}, (dir / "a.png").string()));
        // The directory is not there, so writing fails later, on the worker's side; Submit takes
        // the job all the same.
        EXPECT_TRUE(worker.Submit(HeadView{}, (dir / "fehlt" / "b.png").string()));
        worker.Drain();
        const std::vector<std::string> failures = worker.TakeFailures();
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_NE(failures[0].find("b.png"), std::string::npos);
        // Taking the failures also clears them.
        EXPECT_TRUE(worker.TakeFailures().empty());
        // Handed in last, written before the worker ends.
        worker.Submit(HeadView{}, (dir / "c.png").string());
    }
    for (const char* name : {"a.png", "c.png"}) {
        const auto picture = PngFile::Read((dir / name).string());
        ASSERT_TRUE(picture) << name;
        EXPECT_EQ(picture->width, 48);
        EXPECT_EQ(picture->height, 32);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "a.png.part"));
    EXPECT_FALSE(PngFile::Read((dir / "fehlt" / "b.png").string()));
}

}  // namespace
}  // namespace obl::view
