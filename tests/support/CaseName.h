#pragma once
// A parameterised case is named after its table row, so that ctest lists a
// sentence a reader can place ("…/AnEmbeddedNul") instead of a row number or
// a dump of the row's bytes. gtest takes letters, digits and '_' only and
// refuses two rows of the same name, so a table cannot name a case twice.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

namespace obl::test {

// "the parent folder" -> "TheParentFolder", "UTF-8 in a word" -> "UTF8InAWord":
// every run of other characters ends a word, and each word starts upper case.
inline std::string CaseName(std::string_view text) {
    std::string name;
    bool wordStart = true;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) == 0 && c != '_') {
            wordStart = true;
            continue;
        }
        name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
        wordStart = false;
    }
    return name;
}

// The name generator of a table whose rows carry a `name`.
struct RowName {
    template <class Row>
    std::string operator()(const testing::TestParamInfo<Row>& info) const {
        return CaseName(info.param.name);
    }
};

}  // namespace obl::test
