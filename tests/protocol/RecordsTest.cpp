// The records device and server exchange: the server manifest and the
// transfer report, in the one JSON form both sides read and write.

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "protocol/TransferReport.h"
#include "protocol/VideoManifest.h"
#include "tests/support/CaseName.h"

namespace obl {
namespace {

// --- server manifest ---------------------------------------------------------------

TEST(VideoManifestTest, ParsesServerFormAndWritesItBackCompactly) {
    // The text is both the input and the expected output, so its key order (slot, label, url,
    // fileName, sizeBytes, sha256) and the lack of spaces between tokens are part of the check.
    // The second slot has an empty label and an empty sha256, which shows that empty values are
    // written out and not dropped.
    const std::string text =
        R"({"slots":[{"slot":1,"label":"Eingang","url":"https://h/a.mp4","fileName":"a.mp4","sizeBytes":734,"sha256":"AB"},)"
        R"({"slot":2,"label":"","url":"https://h/b.mp4","fileName":"b.mp4","sizeBytes":512,"sha256":""}]})";
    const auto m = VideoManifest::FromJson(text);
    // The result has two layers: the outer one tells whether the text could be read, the inner one
    // whether it held a manifest. Both must be tested before the double dereference below.
    ASSERT_TRUE(m && *m);
    ASSERT_EQ((*m)->slots.size(), 2u);
    EXPECT_EQ((*m)->slots[0], (VideoManifest::Slot{1, "Eingang", "https://h/a.mp4", "a.mp4", 734, "AB"}));
    EXPECT_EQ((*m)->ToJson(), text);
}

TEST(VideoManifestTest, EmptyInputIsNoManifestAndAbsentKeysKeepDefaults) {
    // Empty text counts as a successful read without a manifest, so the outer layer is set and the
    // inner one is empty. A caller that tests the outer layer alone would go on to dereference
    // nothing.
    const auto none = VideoManifest::FromJson("");
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    // One input covers three cases: the unknown keys "extra" and "other" are passed over, a null
    // label counts like an absent one, and the keys that are missing leave the slot's defaults in
    // place. Only the number 3 is taken from the text.
    const auto m = VideoManifest::FromJson(R"({"slots":[{"slot":3,"extra":true,"label":null}],"other":1})");
    ASSERT_TRUE(m && *m);
    EXPECT_EQ((*m)->slots[0], (VideoManifest::Slot{3, "", "", "", 0, ""}));
    // An empty object differs from empty text: here there is a manifest, and its slot list is
    // empty.
    const auto empty = VideoManifest::FromJson("{}");
    ASSERT_TRUE(empty && *empty);
    EXPECT_TRUE((*empty)->slots.empty());
}

// One row of the rejection table: a text that must not be read, and the reason expected for it.
struct BadManifest {
    const char* name;
    const char* text;
    const char* reason;  ///< the whole reason, or the start of the parser's message
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadManifest. Without it a failing row would be shown as raw bytes.
void PrintTo(const BadManifest& c, std::ostream* os) { *os << c.text; }

class VideoManifestRejects : public ::testing::TestWithParam<BadManifest> {};

TEST_P(VideoManifestRejects, WithTheReasonTheLogShows) {
    const auto m = VideoManifest::FromJson(GetParam().text);
    // The error may be read only when there is no value, so the test has to stop here if the text
    // was accepted after all.
    ASSERT_FALSE(m);
    // A prefix is compared because the JSON library adds position and detail after its error id. A
    // row can therefore fix as much of the message as it wants to depend on: "CutShort" includes
    // line and column, "NotJson" only the id.
    EXPECT_TRUE(m.error().starts_with(GetParam().reason)) << m.error();
}

// The two range rows use 4294967296, which is 2^32, and its negative. Cut down to 32 bits both
// would become 0 and pass for a slot number, so they must be refused before any narrowing, each
// with its own reason. In "LabelNotText" the first slot is good and the second is not: one bad
// entry rejects the whole manifest.
INSTANTIATE_TEST_SUITE_P(
    All, VideoManifestRejects,
    ::testing::Values(
        BadManifest{"CutShort", "{", "[json.exception.parse_error.101] parse error at line 1, column 2"},
        BadManifest{"NotJson", "nicht json", "[json.exception.parse_error.101]"},
        BadManifest{"TrailingText", "{} x", "[json.exception.parse_error.101]"},
        BadManifest{"List", "[]", "Manifest ist kein JSON-Objekt"},
        BadManifest{"SlotsNotAList", R"({"slots":{}})", "Feld 'slots' ist keine Liste"},
        BadManifest{"SlotNotAnObject", R"({"slots":[7]})", "Slot ist kein JSON-Objekt"},
        BadManifest{"SlotNumberAsText", R"({"slots":[{"slot":"1"}]})", "Feld 'slot' ist keine ganze Zahl"},
        BadManifest{"SlotNumberTooLarge", R"({"slots":[{"slot":4294967296}]})", "Feld 'slot' ist zu groß"},
        BadManifest{"SlotNumberTooSmall", R"({"slots":[{"slot":-4294967296}]})",
                    "Feld 'slot' liegt außerhalb des Bereichs"},
        BadManifest{"FractionalSize", R"({"slots":[{"sizeBytes":1.5}]})", "Feld 'sizeBytes' ist keine ganze Zahl"},
        BadManifest{"LabelNotText", R"({"slots":[{"slot":1},{"label":2}]})", "Feld 'label' ist kein Text"}),
    test::RowName{});

// --- transfer report -----------------------------------------------------------------

TEST(TransferReportTest, JsonHasEveryKeyInOrderCompactly) {
    // The member bytes is not assigned, yet "bytes":0 is expected in its place. A key is written
    // whatever its value.
    TransferReport failed;
    failed.deviceId = "geraet-1";
    failed.experience = "schule";
    failed.slot = 4;
    failed.event = "failed";
    failed.durationMs = 812;
    failed.error = "Download fehlgeschlagen nach 4 Versuchen";
    failed.cause = "Serverfehler (HTTP 404)";
    EXPECT_EQ(failed.ToJson(),
              "{\"deviceId\":\"geraet-1\",\"experience\":\"schule\",\"slot\":4,\"event\":\"failed\",\"bytes\":0,"
              "\"durationMs\":812,\"error\":\"Download fehlgeschlagen nach 4 Versuchen\","
              "\"cause\":\"Serverfehler (HTTP 404)\"}");

    // A default report still yields all eight keys, with empty strings and zeros, so a reader
    // never has to tell an unset field from a missing key on this path.
    EXPECT_EQ(TransferReport{}.ToJson(),
              "{\"deviceId\":\"\",\"experience\":\"\",\"slot\":0,\"event\":\"\",\"bytes\":0,\"durationMs\":0,"
              "\"error\":\"\",\"cause\":\"\"}");

    TransferReport odd;
    odd.experience = "öfen";
    // Five billion does not fit in 32 bits, so a narrower type anywhere on the way to the text
    // would change the digits.
    odd.bytes = 5'000'000'000;
    odd.error = "a\"b\\c\nd";
    EXPECT_EQ(odd.ToJson(),
              "{\"deviceId\":\"\",\"experience\":\"öfen\",\"slot\":0,\"event\":\"\",\"bytes\":5000000000,"
              "\"durationMs\":0,\"error\":\"a\\\"b\\\\c\\nd\",\"cause\":\"\"}");
}

TEST(TransferReportTest, WhatTheDeviceWritesTheServerReadsBack) {
    // The values are given by position: deviceId, experience, slot, event, bytes, durationMs,
    // error, cause. Swapping two members of the same type in the struct would still compile and
    // quietly mix them up here.
    const TransferReport sent{"geraet-1", "oefen", 2, "failed", 5'000'000'000, 1250, "x", "Speicher voll"};
    const auto read = TransferReport::Parse(sent.ToJson());
    ASSERT_TRUE(read) << read.error();
    // Comparing the two texts covers every key that ToJson writes, without needing an equality
    // operator on the report.
    EXPECT_EQ(read->ToJson(), sent.ToJson());
}

// This report has no cause, so it stands for a device that does not send that key.
constexpr const char* GoodReport =
    R"({"deviceId":"dev-1","experience":"schule","slot":4,"event":"failed","bytes":0,"durationMs":812,)"
    R"("error":"Download fehlgeschlagen nach 4 Versuchen"})";

TEST(TransferReportTest, ReadsTheDeviceRecord) {
    const auto report = TransferReport::Parse(GoodReport);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->deviceId, "dev-1");
    EXPECT_EQ(report->experience, "schule");
    EXPECT_EQ(report->slot, 4);
    EXPECT_EQ(report->event, "failed");
    EXPECT_EQ(report->bytes, 0);
    EXPECT_EQ(report->durationMs, 812);
    EXPECT_EQ(report->error, "Download fehlgeschlagen nach 4 Versuchen");
    EXPECT_EQ(report->cause, "") << "a device of before the cause sends none";
    // The cause may be left out, but once present it is checked like the other texts: the number 3
    // makes the whole report fail instead of being ignored.
    EXPECT_FALSE(TransferReport::Parse(R"({"deviceId":"","experience":"oefen","slot":1,"event":"failed","bytes":0,)"
                                       R"("durationMs":1,"error":"","cause":3})"))
        << "a cause that is there must be text";

    // The largest signed 64-bit value must arrive exactly. Read through a double it would round up
    // to 2^63, which no longer fits. The unknown key "extra" shows that further keys do not make a
    // report invalid.
    const auto big = TransferReport::Parse(
        R"({"deviceId":"","experience":"oefen","slot":1,"event":"done","bytes":9223372036854775807,)"
        R"("durationMs":1,"error":"","extra":true})");
    ASSERT_TRUE(big) << big.error();
    EXPECT_EQ(big->bytes, INT64_MAX);
}

// One row of the report's rejection table. The member reasonPart needs to occur somewhere in the
// error and is mostly the name of the offending key.
struct BadReport {
    const char* name;
    const char* body;
    const char* reasonPart;
};

// The expected reason comes first, because many bodies look alike and differ in a single value.
void PrintTo(const BadReport& c, std::ostream* os) { *os << c.reasonPart << ": " << c.body; }

class TransferReportRejects : public ::testing::TestWithParam<BadReport> {};

TEST_P(TransferReportRejects, WithAShortReason) {
    const auto report = TransferReport::Parse(GetParam().body);
    ASSERT_FALSE(report);
    // A search within the text leaves the wording of the message free and requires only that it
    // names the cause of the refusal.
    EXPECT_NE(report.error().find(GetParam().reasonPart), std::string::npos) << report.error();
}

// Each body that is a complete object breaks one rule, so the key named in the error can be traced
// to it. 2147483648 is one above the largest 32-bit int. 18446744073709551615 is the largest
// unsigned 64-bit value and would turn into -1 if it were reinterpreted as signed. Unlike the
// manifest, an empty text is an error here.
INSTANTIATE_TEST_SUITE_P(
    All, TransferReportRejects,
    ::testing::Values(
        BadReport{"Empty", "", "JSON object"}, BadReport{"List", "[1]", "JSON object"},
        BadReport{"CutShort", "{\"deviceId\":", "JSON object"},
        BadReport{"NoDeviceId",
                  R"({"experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":0,"error":""})", "deviceId"},
        BadReport{"DeviceIdNotText",
                  R"({"deviceId":7,"experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":0,"error":""})",
                  "deviceId"},
        BadReport{
            "SlotAsText",
            R"({"deviceId":"d","experience":"schule","slot":"1","event":"done","bytes":0,"durationMs":0,"error":""})",
            "slot"},
        BadReport{
            "FractionalSlot",
            R"({"deviceId":"d","experience":"schule","slot":1.5,"event":"done","bytes":0,"durationMs":0,"error":""})",
            "slot"},
        BadReport{
            "SlotTooLarge",
            R"({"deviceId":"d","experience":"schule","slot":2147483648,"event":"done","bytes":0,"durationMs":0,"error":""})",
            "slot"},
        BadReport{
            "NegativeBytes",
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":-1,"durationMs":0,"error":""})",
            "bytes"},
        BadReport{
            "BytesTooLarge",
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":18446744073709551615,"durationMs":0,"error":""})",
            "bytes"},
        BadReport{
            "NegativeDuration",
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":-5,"error":""})",
            "durationMs"},
        BadReport{"NoError",
                  R"({"deviceId":"d","experience":"schule","slot":1,"event":"done","bytes":0,"durationMs":0})",
                  "error"},
        BadReport{
            "UnknownEvent",
            R"({"deviceId":"d","experience":"schule","slot":1,"event":"started","bytes":0,"durationMs":0,"error":""})",
            "event"},
        BadReport{
            "ExperienceOutsideTheFolder",
            R"({"deviceId":"d","experience":"../etc","slot":1,"event":"done","bytes":0,"durationMs":0,"error":""})",
            "experience"}),
    test::RowName{});

}  // namespace
}  // namespace obl
