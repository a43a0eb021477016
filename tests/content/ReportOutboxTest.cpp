// Reports the server did not take wait in the data folder's outbox and go
// out before the next run's own; what the server refused for good does not.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "content/ReportOutbox.h"
#include "tests/content/SyncFixture.h"

namespace obl {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;

// Runs whole syncs against a test server that takes or turns away transfer reports, and checks
// which reports stay in the outbox file and which go out again. A test sets the manifest and the
// answer to /api/report, calls Sync, and then compares what the server received with what is left
// on disk. The outbox is saved by workers, so the file may be read only once they are done, which
// Kept sees to. The data folder outlasts a single Sync, and that is how one run's leftovers reach
// the next.
class ReportOutboxTest : public test::SyncTest {
protected:
    fs::path OutboxFile() const { return data / ReportOutbox::FileName; }
    /// The reports kept on disk, once the outbox's saves have landed.
    std::vector<TransferReport> Kept() {
        // Reading earlier could find the file of a previous state or none at all.
        EXPECT_TRUE(test::WaitForWorkers("Ausgang"));
        std::vector<TransferReport> out;
        std::error_code ec;
        // An empty outbox has no file, so a missing one counts as no reports.
        if (!fs::exists(OutboxFile(), ec)) {
            return out;
        }
        const auto doc = nlohmann::json::parse(TempDir::Read(OutboxFile()));
        for (const auto& r : doc.at("reports")) {
            auto parsed = TransferReport::Parse(r.dump());
            // An entry that cannot be parsed fails the test, but the others are still collected
            // for the checks that follow.
            EXPECT_TRUE(parsed) << r.dump();
            if (parsed) {
                out.push_back(*parsed);
            }
        }
        return out;
    }
    /// The slots of the reports the server got, in order.
    std::vector<int> ReportedSlots() const {
        std::vector<int> slots;
        for (const auto& body : Reports()) {
            // A report without a slot shows up as 0, which no test here expects.
            slots.push_back(nlohmann::json::parse(body).value("slot", 0));
        }
        return slots;
    }
};

TEST_F(ReportOutboxTest, ReportsTheServerDidNotTakeGoOutBeforeTheNextRunsOwn) {
    const Slot a = Video(1, "a.mp4", "aaaa");
    const Slot b = Video(2, "b.mp4", "bbbb");
    ServeManifest({a, b});
    server.ServeStatus("/api/report", 503);

    EXPECT_EQ(Sync("schule"), true) << "a lost report does not turn the verdict";
    const auto kept = Kept();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].slot, 1);
    EXPECT_EQ(kept[1].slot, 2);
    EXPECT_EQ(kept[0].event, "done");
    EXPECT_EQ(kept[0].deviceId, downloader->DeviceId());

    // The server is back, and there is a new slot.
    server.ServeStatus("/api/report", 204);
    const Slot c = Video(3, "c.mp4", "cccc");
    ServeManifest({a, b, c});
    EXPECT_EQ(Sync("schule"), true);
    // The first 1, 2 are the attempts answered with 503, the second 1, 2 the same reports from the
    // outbox, and 3 is the new slot's own. Slots 1 and 2 are not reported anew, since their files
    // are already there.
    EXPECT_EQ(ReportedSlots(), (std::vector<int>{1, 2, 1, 2, 3}));
    EXPECT_TRUE(Kept().empty());
    EXPECT_FALSE(fs::exists(OutboxFile()));

    // Nothing is sent twice.
    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(Reports().size(), 5u);
}

struct AnswerCase {
    const char* name;
    int status;  // 0: no answer within the report's time limit
    bool kept;
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class ReportAnswerTest : public ReportOutboxTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ReportAnswerTest, OnlyReportsTheServerWasAwayForAreKept) {
    ServeManifest({Video(1, "a.mp4", "aaaa")});
    // Holds the answer back until Sync has returned. The handler takes a shared future, since it
    // has to be copyable and may be called more than once; the 5 s limit keeps it from waiting
    // forever.
    auto gate = std::make_shared<std::promise<void>>();
    if (GetParam().status == 0) {
        server.On("POST", "/api/report", [open = gate->get_future().share()](const auto&, auto& res) {
            open.wait_for(std::chrono::seconds(5));
            res.status = 204;
        });
    } else {
        server.ServeStatus("/api/report", GetParam().status);
    }
    EXPECT_EQ(Sync("schule", 0.05), true);
    // Lets a waiting handler finish; in the cases with a status nobody waits and this does
    // nothing.
    gate->set_value();
    EXPECT_EQ(Kept().size(), GetParam().kept ? 1u : 0u);
}

// Kept are the answers that may turn out differently later: 5xx, 408, 429 and silence. 400, 401
// and 422 are final. The name becomes part of the test's name, so it must be unique and free of
// blanks.
INSTANTIATE_TEST_SUITE_P(Answers, ReportAnswerTest,
                         ::testing::Values(AnswerCase{"Unavailable", 503, true}, AnswerCase{"ServerError", 500, true},
                                           AnswerCase{"RequestTimeout", 408, true},
                                           AnswerCase{"TooManyRequests", 429, true}, AnswerCase{"TimedOut", 0, true},
                                           AnswerCase{"BadRequest", 400, false}, AnswerCase{"Refused", 401, false},
                                           AnswerCase{"UnknownSlot", 422, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ReportOutboxTest, AFullOutboxDropsItsOldestWithAWarning) {
    nlohmann::json list = nlohmann::json::array();
    for (std::size_t i = 0; i < ReportOutbox::MaxEntries; ++i) {
        // Slots count up from 100, so the order in the file can be read from them: 100 is the
        // oldest.
        TransferReport r{"alt", "oefen", static_cast<std::int32_t>(100 + i), "done", 1, 1, "", ""};
        list.push_back(nlohmann::json::parse(r.ToJson()));
    }
    TempDir::Write(OutboxFile(), nlohmann::json{{"reports", list}}.dump());
    ServeManifest({Video(1, "a.mp4", "aaaa")});
    server.ServeStatus("/api/report", 503);

    EXPECT_EQ(Sync("schule"), true);

    const auto kept = Kept();
    ASSERT_EQ(kept.size(), ReportOutbox::MaxEntries);
    // The run's own report is entry 1001, so slot 100 has to go and 101 moves to the front.
    EXPECT_EQ(kept.front().slot, 101);
    EXPECT_EQ(kept.back().experience, "schule");
    EXPECT_EQ(Reports().size(), 2u) << "the oldest kept report was tried, then the run's own";
    EXPECT_TRUE(log.Has(LogLevel::Warning, "Berichtsausgang voll (1000): ältester Bericht verworfen"));
}

TEST_F(ReportOutboxTest, AnUnreadableOutboxIsDroppedWithAWarning) {
    // Cut off in the middle of a value, as a broken write would leave it.
    TempDir::Write(OutboxFile(), "{\"reports\": [{\"slot\": ");
    ServeManifest({});
    EXPECT_EQ(Sync("schule"), true);
    EXPECT_EQ(log.Count(LogLevel::Warning, "Berichtsausgang unlesbar, wird verworfen: "), 1);
    // Kept would throw on the broken text, so this also shows that the file was removed or
    // replaced.
    EXPECT_TRUE(Kept().empty());
}

}  // namespace
}  // namespace obl
