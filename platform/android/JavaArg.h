#pragma once
// An argument of a call through the Android bridge: a text (java.lang.String)
// or an int.

#include <string>
#include <variant>

namespace obl::android {

class JavaArg {
public:
    JavaArg(int value) : _value(value) {}                     // NOLINT(google-explicit-constructor)
    JavaArg(std::string text) : _value(std::move(text)) {}    // NOLINT(google-explicit-constructor)
    JavaArg(const char* text) : _value(std::string(text)) {}  // NOLINT(google-explicit-constructor)

    bool IsText() const { return std::holds_alternative<std::string>(_value); }
    bool IsInt() const { return std::holds_alternative<int>(_value); }
    /// Valid only when IsText() / IsInt().
    const std::string& Text() const { return std::get<std::string>(_value); }
    int Int() const { return std::get<int>(_value); }

    /// For call logs: an int as its digits, a text in double quotes.
    std::string ToString() const;

private:
    std::variant<int, std::string> _value;
};

}  // namespace obl::android
