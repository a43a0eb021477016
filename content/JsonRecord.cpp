/*
 * Parses, reads and writes JSON records, reporting bad input as std::runtime_error. Each typed
 * read looks its key up first and assigns the field only after type and range have been checked,
 * so a throw leaves that field as it was; fields read earlier keep their new values.
 */
#include "content/JsonRecord.h"

#include <limits>
#include <stdexcept>

namespace obl::json {

Json Parse(std::string_view text) {
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& e) {
        // The library's exceptions do not derive from std::runtime_error, so without this
        // translation a caller catching that type would miss malformed text.
        throw std::runtime_error(e.what());
    }
}

namespace {

// The pointer refers into `object` and holds only while that is alive and unchanged. A value that
// is no object finds nothing, which looks like a missing key; RequireObject tells the two apart.
const Json* Find(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

template <class Int>
void ReadInt(const Json& object, const char* key, Int& field) {
    const Json* v = Find(object, key);
    if (!v) {
        return;
    }
    if (!v->is_number_integer()) {
        throw std::runtime_error(std::string("Feld '") + key + "' ist keine ganze Zahl");
    }
    // The parser stores non-negative numbers as unsigned, so they are checked before any
    // conversion to a signed type: 3000000000 for a 32-bit field is refused here instead of
    // wrapping to a negative number.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            throw std::runtime_error(std::string("Feld '") + key + "' ist zu groß");
        }
        field = static_cast<Int>(u);
        return;
    }
    const auto s = v->get<std::int64_t>();
    if (s < std::numeric_limits<Int>::min() || s > std::numeric_limits<Int>::max()) {
        throw std::runtime_error(std::string("Feld '") + key + "' liegt außerhalb des Bereichs");
    }
    field = static_cast<Int>(s);
}

}  // namespace

void Read(const Json& object, const char* key, std::string& field) {
    const Json* v = Find(object, key);
    if (!v) {
        return;
    }
    if (!v->is_string()) {
        throw std::runtime_error(std::string("Feld '") + key + "' ist kein Text");
    }
    field = v->get<std::string>();
}

void Read(const Json& object, const char* key, std::int32_t& field) { ReadInt(object, key, field); }
void Read(const Json& object, const char* key, std::int64_t& field) { ReadInt(object, key, field); }

void RequireObject(const Json& value, std::string_view what) {
    if (!value.is_object()) {
        throw std::runtime_error(std::string(what) + " ist kein JSON-Objekt");
    }
}

std::string Dump(const Json& value) {
    // Invalid UTF-8 in a field is replaced rather than failing the whole write.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace obl::json
