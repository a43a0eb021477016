#pragma once
// Reading and writing the plain JSON records both sides exchange and the
// device keeps: compact output with keys in declaration order; on input a
// missing (or null) key keeps the field's default and unknown keys are
// ignored. Nothing here throws: a failure comes back as its reason.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/Result.h"

namespace obl::json {

using Json = nlohmann::ordered_json;

/// Parses `text`; the parser's message as the reason when it is no JSON.
[[nodiscard]] Result<Json> Parse(std::string_view text);

/// Compact UTF-8 text; invalid UTF-8 in a field is replaced rather than
/// failing the whole write.
[[nodiscard]] std::string Dump(const Json& value);

/// Reads the fields of one record. The first failure (not an object, a field
/// of the wrong type or range) is kept and every later read is skipped.
class RecordReader {
public:
    /// `what` names the record in the message when `value` is no object.
    RecordReader(const Json& value, std::string_view what);

    void Read(const char* key, std::string& field);
    void Read(const char* key, std::int32_t& field);
    void Read(const char* key, std::int64_t& field);
    /// The array under `key`; none when it is absent or null, or when it is
    /// something else (a failure then).
    const Json* List(const char* key);

    /// The record, or the first failure's reason.
    template <class T>
    [[nodiscard]] Result<T> Take(T record) {
        if (_error) {
            return Unexpected(std::move(*_error));
        }
        return record;
    }

private:
    const Json* Find(const char* key) const;
    template <class Int>
    void ReadInt(const char* key, Int& field);

    const Json& _value;
    std::optional<std::string> _error;
};

/// Parses a record that holds one list under `key`, each item read by
/// `readItem` (a `Result<Item>(const Json&)`). Empty text gives none; an
/// absent or null key an empty list; the first failure its reason.
template <class Item, class ReadItem>
[[nodiscard]] Result<std::optional<std::vector<Item>>> ParseList(std::string_view text, std::string_view what,
                                                                 const char* key, ReadItem readItem) {
    if (text.empty()) {
        return std::optional<std::vector<Item>>();
    }
    auto root = Parse(text);
    if (!root) {
        return Unexpected(std::move(root).error());
    }
    RecordReader r(*root, what);
    std::vector<Item> items;
    if (const Json* list = r.List(key)) {
        for (const Json& value : *list) {
            Result<Item> item = readItem(value);
            if (!item) {
                return Unexpected(std::move(item).error());
            }
            items.push_back(std::move(*item));
        }
    }
    return r.Take(std::optional<std::vector<Item>>(std::move(items)));
}

}  // namespace obl::json
