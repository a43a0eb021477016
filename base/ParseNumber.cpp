#include "base/ParseNumber.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <string>

namespace obl {

namespace {

// Made once for the process and never freed: any thread may parse, and
// strtod_l reads the locale it is given, never the thread's or the global one.
locale_t CLocale() {
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// strtod reads more than from_chars does: leading space, a plus sign and
// hexadecimal numbers are turned away here, before it sees them.
bool StartsAsFromCharsDoes(std::string_view text) {
    if (!text.empty() && text.front() == '-') {
        text.remove_prefix(1);
    }
    if (text.empty()) {
        return false;
    }
    if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        return false;
    }
    const char c = text.front();
    return IsDigit(c) || c == '.' || c == 'i' || c == 'I' || c == 'n' || c == 'N';
}

template <std::floating_point T, class Read>
std::optional<T> ReadInCLocale(std::string_view text, Read read) {
    const locale_t c = CLocale();
    if (!StartsAsFromCharsDoes(text) || c == static_cast<locale_t>(nullptr)) {
        return std::nullopt;
    }
    // strtod wants a terminated string; a NUL inside the text ends the read
    // early and so fails the whole-text check below.
    const std::string terminated(text);
    char* end = nullptr;
    errno = 0;
    const T value = read(terminated.c_str(), &end, c);
    if (end != terminated.c_str() + terminated.size()) {
        return std::nullopt;
    }
    // A range error with a subnormal result is only a loss of precision,
    // which from_chars accepts; one that gave zero or infinity is not.
    if (errno == ERANGE && (value == 0 || std::isinf(value))) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

template <>
std::optional<float> ParseFloatingPoint<float>(std::string_view text) {
    return ReadInCLocale<float>(text, strtof_l);
}

template <>
std::optional<double> ParseFloatingPoint<double>(std::string_view text) {
    return ReadInCLocale<double>(text, strtod_l);
}

}  // namespace obl
