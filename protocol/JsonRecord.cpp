/*
 * Turns text into JSON values and back, and copies single keys of an object into typed fields.
 * Every read of the record reader goes through Find, which returns nothing once an error is kept,
 * so the first reason is the one that reaches Take. A read that fails leaves its field as it was.
 * The reader only refers to the JSON value, which must outlive both it and the pointers List
 * returns.
 */
#include "protocol/JsonRecord.h"

#include <limits>

namespace obl::json {

namespace {

/// Keeps the parser's message of the first syntax error; builds nothing.
class ErrorOnly : public nlohmann::json_sax<Json> {
public:
    // The callbacks return true to keep the parser going until it meets the error; false would end
    // the pass early.
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        message = e.what();
        return false;
    }

    std::string message = "kein gültiges JSON";
};

std::string Field(const char* key, const char* what) { return std::string("Feld '") + key + "' " + what; }

}  // namespace

Result<Json> Parse(std::string_view text) {
    // With exceptions off, a syntax error gives a discarded value instead of a throw. The text
    // "null" is valid JSON and passes.
    Json value = Json::parse(text.begin(), text.end(), nullptr, false);
    if (!value.is_discarded()) {
        return value;
    }
    // Only on failure: a second pass that keeps the parser's own words.
    ErrorOnly errors;
    Json::sax_parse(text.begin(), text.end(), &errors);
    return Unexpected(std::move(errors.message));
}

std::string Dump(const Json& value) { return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

RecordReader::RecordReader(const Json& value, std::string_view what) : _value(value) {
    if (!value.is_object()) {
        _error = std::string(what) + " ist kein JSON-Objekt";
    }
}

const Json* RecordReader::Find(const char* key) const {
    if (_error) {
        return nullptr;
    }
    const auto it = _value.find(key);
    if (it == _value.end() || it->is_null()) {
        return nullptr;
    }
    return &*it;
}

template <class Int>
void RecordReader::ReadInt(const char* key, Int& field) {
    const Json* v = Find(key);
    if (!v) {
        return;
    }
    // An integer too large for 64 bits is parsed as a floating-point number, so it fails here, as
    // 1.0 does.
    if (!v->is_number_integer()) {
        _error = Field(key, "ist keine ganze Zahl");
        return;
    }
    // The parser stores integers without a minus sign as unsigned. They are compared unsigned,
    // because a value above the signed 64-bit maximum would turn negative in a signed read. For a
    // 32-bit field, 2147483648 exceeds 2147483647 and fails.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
            _error = Field(key, "ist zu groß");
            return;
        }
        field = static_cast<Int>(u);
        return;
    }
    // Only negative numbers from parsed text get here, so in practice the lower bound decides.
    const auto s = v->get<std::int64_t>();
    if (s < std::numeric_limits<Int>::min() || s > std::numeric_limits<Int>::max()) {
        _error = Field(key, "liegt außerhalb des Bereichs");
        return;
    }
    field = static_cast<Int>(s);
}

void RecordReader::Read(const char* key, std::string& field) {
    const Json* v = Find(key);
    if (!v) {
        return;
    }
    if (!v->is_string()) {
        _error = Field(key, "ist kein Text");
        return;
    }
    field = v->get<std::string>();
}

void RecordReader::Read(const char* key, std::int32_t& field) { ReadInt(key, field); }
void RecordReader::Read(const char* key, std::int64_t& field) { ReadInt(key, field); }

const Json* RecordReader::List(const char* key) {
    const Json* v = Find(key);
    if (v && !v->is_array()) {
        _error = Field(key, "ist keine Liste");
        return nullptr;
    }
    return v;
}

}  // namespace obl::json
