/*
 * Runs statements against a real SQLite file and checks how failures come back: which kind of
 * error, with what message, and in what state they leave the connection. SetUp opens a fresh file
 * and creates the one table `seen`, whose row count shows what a transaction left behind. Stored
 * unwraps the results that are expected to succeed.
 */
#include "server/Database.h"

#include "tests/server/ServerFixture.h"
#include "tests/support/ResultFailure.h"

#include <gtest/gtest.h>

namespace obl::server::test {
namespace {

namespace fs = std::filesystem;

class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        _db = OpenDatabase(DbFile());
        Stored(_db->Migrate("CREATE TABLE seen (id INTEGER PRIMARY KEY)"));
    }

    fs::path DbFile() const { return _temp.Path() / "store.db"; }
    // Cells come back as text, so the count goes through SqlStore::Integer.
    std::int64_t Rows() { return Stored(SqlStore::Integer(Stored(_db->Run("SELECT COUNT(*) FROM seen")).at(0).at(0))); }

    // Declared before _db, so the database is closed before the folder is destroyed.
    TempFolder _temp;
    std::unique_ptr<Database> _db;
};

// The connection must not stay inside the failed transaction: the next
// BEGIN would be refused, and every report after it.
TEST_F(DatabaseTest, AFailedStepRollsBackTheWholeTransactionAndTheNextOneRuns) {
    // Both steps insert id 1. The first succeeds and the second violates the primary key, so a
    // count of 0 proves that the first was undone.
    const auto failed = _db->RunInTransaction({
        {"INSERT INTO seen (id) VALUES ($1)", {std::int64_t{1}}},
        {"INSERT INTO seen (id) VALUES ($1)", {std::int64_t{1}}},
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().kind, StoreError::Kind::Failed);
    EXPECT_NE(failed.error().message.find("UNIQUE constraint failed"), std::string::npos) << failed.error().message;
    EXPECT_EQ(Rows(), 0);

    EXPECT_TRUE(_db->RunInTransaction({{"INSERT INTO seen (id) VALUES ($1)", {std::int64_t{2}}}}));
    EXPECT_EQ(Rows(), 1);
}

// Callers answer 503 for an unavailable store and log a refused statement:
// the two must not be taken for each other.
TEST_F(DatabaseTest, ARefusedStatementFailsAndAFileGoneIsUnavailable) {
    const auto refused = _db->Run("SELECT * FROM missing");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, StoreError::Kind::Failed);
    EXPECT_EQ(refused.error().message, "sqlite prepare: no such table: missing");
    EXPECT_TRUE(_db->CheckWritable());

    // An open connection keeps working on a deleted file under POSIX, so CheckWritable has to
    // notice that the path is gone.
    fs::remove(DbFile());
    const auto gone = _db->CheckWritable();
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().kind, StoreError::Kind::Unavailable);
    EXPECT_EQ(gone.error().message, "database file " + DbFile().string() + " is gone");
}

TEST_F(DatabaseTest, AFileThatCannotBeOpenedSaysWhichAndWhy) {
    const fs::path nowhere = _temp.Path() / "no-such-folder" / "store.db";
    const auto db = Database::Open(nowhere, Database::Mode::CreateOrOpen);
    ASSERT_FALSE(db);
    EXPECT_EQ(db.error().message, "cannot open database " + nowhere.string() + ": unable to open database file");
}

TEST(SqlStoreIntegerTest, OnlyAWholeNumberIsAnInteger) {
    EXPECT_EQ(Stored(SqlStore::Integer("-42")), -42);
    // Nothing, trailing letters, a leading space, and 2^63, one more than a signed 64-bit integer
    // holds.
    for (const char* text : {"", "12abc", " 7", "9223372036854775808"}) {
        const auto read = SqlStore::Integer(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().message, "not an integer in the database: \"" + std::string(text) + "\"");
    }
}

}  // namespace
}  // namespace obl::server::test
