// The two JSON records the server reads: the operator's slots.json and the
// device's transfer report.

#include "server/SlotsFile.h"
#include "server/TransferReport.h"

#include <gtest/gtest.h>

namespace obl::server {
namespace {

TEST(SlotsFile, ReadsBothShapesInOrder) {
    std::string error;
    for (const char* text :
         {R"({"slots":[{"slot":2,"label":"Tanz","fileName":"b.mp4"},{"slot":1,"fileName":"a.mp4"}]})",
          R"([{"slot":2,"label":"Tanz","fileName":"b.mp4"},{"slot":1,"fileName":"a.mp4"}])"}) {
        const auto slots = SlotsFile::Parse(text, error);
        ASSERT_TRUE(slots) << error;
        ASSERT_EQ(slots->size(), 2u);
        EXPECT_EQ((*slots)[0].slot, 2);
        EXPECT_EQ((*slots)[0].label, "Tanz");
        EXPECT_EQ((*slots)[0].fileName, "b.mp4");
        EXPECT_EQ((*slots)[1].label, "");
    }
}

TEST(SlotsFile, RejectsWhatCannotBeServed) {
    for (const char* text :
         {"", "{", "42", R"({"slots":{}})", R"([{"label":"x","fileName":"a.mp4"}])",
          R"([{"slot":0,"fileName":"a.mp4"}])", R"([{"slot":"1","fileName":"a.mp4"}])",
          R"([{"slot":3000000000,"fileName":"a.mp4"}])", R"([{"slot":1,"label":5,"fileName":"a.mp4"}])",
          R"([{"slot":1,"fileName":"../a.mp4"}])", R"([{"slot":1,"fileName":"sub/a.mp4"}])", R"([{"slot":1}])",
          R"([{"slot":1,"fileName":"a.mp4"},{"slot":1,"fileName":"b.mp4"}])"}) {
        std::string error;
        EXPECT_FALSE(SlotsFile::Parse(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

constexpr const char* GoodReport =
    R"({"deviceId":"dev-1","experience":"schule","slot":4,"event":"failed","bytes":0,"durationMs":812,)"
    R"("error":"Download fehlgeschlagen nach 4 Versuchen"})";

TEST(TransferReport, ReadsTheDeviceRecord) {
    std::string reason;
    const auto report = TransferReport::Parse(GoodReport, reason);
    ASSERT_TRUE(report) << reason;
    EXPECT_EQ(report->deviceId, "dev-1");
    EXPECT_EQ(report->experience, "schule");
    EXPECT_EQ(report->slot, 4);
    EXPECT_EQ(report->event, "failed");
    EXPECT_EQ(report->bytes, 0);
    EXPECT_EQ(report->durationMs, 812);
    EXPECT_EQ(report->error, "Download fehlgeschlagen nach 4 Versuchen");

    const auto big = TransferReport::Parse(
        R"({"deviceId":"","experience":"oefen","slot":1,"event":"done","bytes":9223372036854775807,)"
        R"("durationMs":1,"error":"","extra":true})",
        reason);
    ASSERT_TRUE(big) << reason;
    EXPECT_EQ(big->bytes, INT64_MAX);
}

struct BadReport {
    const char* body;
    const char* reasonPart;
};

void PrintTo(const BadReport& c, std::ostream* os) { *os << c.reasonPart << ": " << c.body; }

class TransferReportRejects : public ::testing::TestWithParam<BadReport> {};

TEST_P(TransferReportRejects, WithAShortReason) {
    std::string reason;
    EXPECT_FALSE(TransferReport::Parse(GetParam().body, reason));
    EXPECT_NE(reason.find(GetParam().reasonPart), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    All, TransferReportRejects,
    ::testing::Values(
        BadReport{"", "JSON object"}, BadReport{"[1]", "JSON object"}, BadReport{"{\"deviceId\":", "JSON object"},
        BadReport{R"({"experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":0,"error":""})", "deviceId"},
        BadReport{R"({"deviceId":7,"experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":0,"error":""})",
                  "deviceId"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":"1","event":"done","bytes":0,"durationMs":0,"error":""})",
            "slot"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":1.5,"event":"done","bytes":0,"durationMs":0,"error":""})",
            "slot"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":2147483648,"event":"done","bytes":0,"durationMs":0,"error":""})",
            "slot"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":-1,"durationMs":0,"error":""})",
            "bytes"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":18446744073709551615,"durationMs":0,"error":""})",
            "bytes"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":-5,"error":""})",
            "durationMs"},
        BadReport{R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":0})",
                  "error"},
        BadReport{
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"started","bytes":0,"durationMs":0,"error":""})",
            "event"},
        BadReport{
            R"({"deviceId":"d","experience":"../etc","slot":1,"event":"done","bytes":0,"durationMs":0,"error":""})",
            "experience"}));

}  // namespace
}  // namespace obl::server
