#pragma once
// Reading and writing the plain JSON records of the video store: compact
// output with keys in declaration order; on input a missing (or null) key
// keeps the field's default and unknown keys are ignored.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace obl::json {

using Json = nlohmann::ordered_json;

/// Parses `text`; throws std::runtime_error with the parser's message.
Json Parse(std::string_view text);
/// Reads `key` of `object` into `field` when present; throws
/// std::runtime_error when the value has the wrong type or range.
void Read(const Json& object, const char* key, std::string& field);
void Read(const Json& object, const char* key, std::int32_t& field);
void Read(const Json& object, const char* key, std::int64_t& field);
/// Throws unless `value` is a JSON object.
void RequireObject(const Json& value, std::string_view what);
/// Compact UTF-8 text.
std::string Dump(const Json& value);

}  // namespace obl::json
