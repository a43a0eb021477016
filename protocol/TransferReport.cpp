/*
 * Turns a transfer report into compact JSON and back, and words its error for an operator. Parsing
 * is strict: the Text and Integer helpers refuse an absent or null key, where RecordReader would
 * keep the field's default. Types and ranges are checked first, in the order the keys are written,
 * and only then the experience name and the event, so a wrongly typed "error" is reported before
 * an unsafe experience.
 */
#include "protocol/TransferReport.h"

#include <limits>

#include "protocol/JsonRecord.h"
#include "protocol/SafeName.h"

namespace obl {

namespace {

using json::Json;

Result<std::string> Text(const Json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end() || !it->is_string()) {
        return Unexpected(std::string("\"") + key + "\" must be text");
    }
    return it->get<std::string>();
}

Result<std::int64_t> Integer(const Json& doc, const char* key, std::int64_t min, std::int64_t max) {
    const auto it = doc.find(key);
    // JSON integers without a minus sign parse as unsigned, so those are compared with max before
    // the signed read: 18446744073709551615 would otherwise wrap to -1 and pass as a slot. A float
    // such as 5.0 fits neither branch.
    const bool fits =
        it != doc.end() && ((it->is_number_unsigned() && it->get<std::uint64_t>() <= static_cast<std::uint64_t>(max)) ||
                            (it->is_number_integer() && !it->is_number_unsigned()));
    if (!fits || it->get<std::int64_t>() < min || it->get<std::int64_t>() > max) {
        return Unexpected(std::string("\"") + key + "\" must be an integer from " + std::to_string(min) + " to " +
                          std::to_string(max));
    }
    return it->get<std::int64_t>();
}

}  // namespace

std::string TransferReport::Explained() const {
    if (cause.empty()) {
        return error;
    }
    // A cause without an error stands alone, without brackets.
    return error.empty() ? cause : error + " (" + cause + ")";
}

std::string TransferReport::ToJson() const {
    Json o = Json::object();
    o["deviceId"] = deviceId;
    o["experience"] = experience;
    o["slot"] = slot;
    o["event"] = event;
    o["bytes"] = bytes;
    o["durationMs"] = durationMs;
    o["error"] = error;
    o["cause"] = cause;
    return json::Dump(o);
}

Result<TransferReport> TransferReport::Parse(std::string_view body) {
    // With exceptions off, malformed text comes back as a discarded value instead of throwing.
    const Json doc = Json::parse(body, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        return Unexpected("body must be a JSON object");
    }
    constexpr auto Int64Max = std::numeric_limits<std::int64_t>::max();
    // The first field that is wrong is the one reported.
    std::string deviceId = OBL_TRY(Text(doc, "deviceId"));
    std::string experience = OBL_TRY(Text(doc, "experience"));
    // These limits keep the narrowing cast to int32 below lossless.
    const std::int64_t slot = OBL_TRY(
        Integer(doc, "slot", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
    std::string event = OBL_TRY(Text(doc, "event"));
    const std::int64_t bytes = OBL_TRY(Integer(doc, "bytes", 0, Int64Max));
    const std::int64_t durationMs = OBL_TRY(Integer(doc, "durationMs", 0, Int64Max));
    std::string error = OBL_TRY(Text(doc, "error"));
    std::string cause;
    // Only absence is tolerated; an explicit null still fails in Text.
    if (doc.contains("cause")) {
        cause = OBL_TRY(Text(doc, "cause"));
    }
    if (!SafeName::IstSichererDateiname(experience)) {
        return Unexpected("\"experience\" is not a valid experience id");
    }
    if (event != "done" && event != "failed") {
        return Unexpected("\"event\" must be \"done\" or \"failed\"");
    }
    return TransferReport{std::move(deviceId),
                          std::move(experience),
                          static_cast<std::int32_t>(slot),
                          std::move(event),
                          bytes,
                          durationMs,
                          std::move(error),
                          std::move(cause)};
}

}  // namespace obl
