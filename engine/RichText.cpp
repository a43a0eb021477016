/*
 * Turns markup into styled runs in three passes. Tokenize cuts the string into text and tag
 * tokens, MatchTags flags the tag pairs that nest properly, and Parse walks the tokens with a
 * stack of the matched tags open at that point. Each token keeps its source text, so a tag that is
 * malformed or unmatched comes out as plain text instead of causing an error.
 */
#include "engine/RichText.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <utility>

#include "base/ParseNumber.h"

namespace obl {

namespace {

enum class TagKind { Bold, Italic, Color, Size };

// A default token is an empty text, which Tokenize relies on to start a stretch of text. `color`
// and `size` are filled only for opening tags of that kind.
struct Token {
    enum class Type { Text, Open, Close } type = Type::Text;
    TagKind kind = TagKind::Bold;
    std::string source;  // the token as written
    std::optional<Color> color;
    float size = 0.0f;
    bool sizeRelative = false;
    bool matched = false;
};

// Removes one pair of equal quotes. The length check keeps a lone quote from counting as both the
// opening and the closing one.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

// "30" gives {30, false} and "70%" gives {0.7, true}.
std::optional<std::pair<float, bool>> ParseSize(std::string_view v) {
    const bool relative = !v.empty() && v.back() == '%';
    if (relative) {
        v.remove_suffix(1);
    }
    const std::optional<float> number = ParseFloatingPoint<float>(v);
    // The negated comparison turns away NaN along with zero and negative sizes.
    if (!number || !(*number > 0.0f)) {
        return std::nullopt;
    }
    return std::pair{relative ? *number / 100.0f : *number, relative};
}

/// Reads a well-formed tag at the start of `s` (which begins with '<').
std::optional<Token> ReadTag(std::string_view s) {
    const std::size_t close = s.find('>');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view body = s.substr(1, close - 1);
    Token t;
    // Tokenize advances by the length of this text, so it must span both angle brackets.
    t.source = std::string(s.substr(0, close + 1));
    if (!body.empty() && body.front() == '/') {
        body.remove_prefix(1);
        t.type = Token::Type::Close;
        if (body == "b") {
            t.kind = TagKind::Bold;
        } else if (body == "i") {
            t.kind = TagKind::Italic;
        } else if (body == "color") {
            t.kind = TagKind::Color;
        } else if (body == "size") {
            t.kind = TagKind::Size;
        } else {
            return std::nullopt;
        }
        return t;
    }
    t.type = Token::Type::Open;
    if (body == "b") {
        t.kind = TagKind::Bold;
    } else if (body == "i") {
        t.kind = TagKind::Italic;
    } else if (body.starts_with("color=")) {
        t.kind = TagKind::Color;
        t.color = RichText::ParseColor(Unquote(body.substr(6)));
        if (!t.color) {
            return std::nullopt;
        }
    } else if (body.starts_with("size=")) {
        t.kind = TagKind::Size;
        const auto size = ParseSize(Unquote(body.substr(5)));
        if (!size) {
            return std::nullopt;
        }
        t.size = size->first;
        t.sizeRelative = size->second;
    } else {
        return std::nullopt;
    }
    return t;
}

std::vector<Token> Tokenize(std::string_view markup) {
    std::vector<Token> tokens;
    auto appendText = [&tokens](std::string_view text) {
        if (tokens.empty() || tokens.back().type != Token::Type::Text) {
            tokens.push_back(Token{});
        }
        tokens.back().source += text;
    };
    std::size_t i = 0;
    while (i < markup.size()) {
        if (markup[i] == '<') {
            if (auto tag = ReadTag(markup.substr(i))) {
                i += tag->source.size();
                tokens.push_back(std::move(*tag));
                continue;
            }
        }
        // Searching from i + 1 steps over a '<' that ReadTag refused, so the loop always moves on.
        // In "<a <b>" the first try reads up to '>' and fails; "<a " becomes text and <b> is then
        // read as a tag.
        const std::size_t next = markup.find('<', i + 1);
        const std::size_t end = next == std::string_view::npos ? markup.size() : next;
        appendText(markup.substr(i, end - i));
        i = end;
    }
    return tokens;
}

/// Marks the tags that open and close in the right order.
void MatchTags(std::vector<Token>& tokens) {
    std::vector<std::size_t> open;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        Token& t = tokens[i];
        if (t.type == Token::Type::Open) {
            open.push_back(i);
        } else if (t.type == Token::Type::Close && !open.empty() && tokens[open.back()].kind == t.kind) {
            t.matched = tokens[open.back()].matched = true;
            open.pop_back();
        }
    }
}

void ApplyStyle(RichText::Run& run, const Token& open) {
    switch (open.kind) {
        case TagKind::Bold:
            run.bold = true;
            break;
        case TagKind::Italic:
            run.italic = true;
            break;
        case TagKind::Color:
            run.color = open.color;
            break;
        case TagKind::Size:
            run.size = open.size;
            run.sizeRelative = open.sizeRelative;
            break;
    }
}

// Applies the tags from outermost to innermost: bold and italic add up, while an inner colour or
// size replaces the outer one. Two nested <size=50%> tags therefore give 0.5, not 0.25.
RichText::Run StyleOf(const std::vector<const Token*>& stack) {
    RichText::Run run;
    for (const Token* open : stack) {
        ApplyStyle(run, *open);
    }
    return run;
}

// Leaves out `text`, which the == of Run would compare too.
bool SameStyle(const RichText::Run& a, const RichText::Run& b) {
    return a.bold == b.bold && a.italic == b.italic && a.color == b.color && a.size == b.size &&
           a.sizeRelative == b.sizeRelative;
}

struct NamedColor {
    std::string_view name;
    std::uint32_t rgb;
};
// Values are 0xRRGGBB without alpha. Lookup is by exact, case-sensitive name.
constexpr std::array<NamedColor, 22> kNamedColors{{
    {"aqua", 0x00ffff},     {"black", 0x000000},   {"blue", 0x0000ff},   {"brown", 0xa52a2a},  {"cyan", 0x00ffff},
    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff}, {"green", 0x008000},  {"grey", 0x808080},   {"lightblue", 0xadd8e6},
    {"lime", 0x00ff00},     {"magenta", 0xff00ff}, {"maroon", 0x800000}, {"navy", 0x000080},   {"olive", 0x808000},
    {"orange", 0xffa500},   {"purple", 0x800080},  {"red", 0xff0000},    {"silver", 0xc0c0c0}, {"teal", 0x008080},
    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

// Picks the 8 bits at `shift` and maps 0..255 to 0..1.
float Channel(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xffu) / 255.0f; }

}  // namespace

std::optional<Color> RichText::ParseColor(std::string_view value) {
    if (value.starts_with('#')) {
        const std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) {
            return std::nullopt;
        }
        std::uint32_t v = 0;
        const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), v, 16);
        // from_chars stops at the first non-hex character and still reports success, so "#12345g"
        // is caught only by the check on `end`.
        if (ec != std::errc{} || end != hex.data() + hex.size()) {
            return std::nullopt;
        }
        if (hex.size() == 6) {
            // Six digits get an opaque alpha as the low byte: ff0000 becomes 0xff0000ff.
            v = (v << 8) | 0xffu;
        }
        return Color{Channel(v, 24), Channel(v, 16), Channel(v, 8), Channel(v, 0)};
    }
    for (const auto& named : kNamedColors) {
        if (named.name == value) {
            return Color{Channel(named.rgb, 16), Channel(named.rgb, 8), Channel(named.rgb, 0)};
        }
    }
    return std::nullopt;
}

std::vector<RichText::Run> RichText::Parse(std::string_view markup) {
    std::vector<Token> tokens = Tokenize(markup);
    MatchTags(tokens);
    std::vector<Run> runs;
    // Points into `tokens`, which must not grow or shrink from here on.
    std::vector<const Token*> stack;
    for (const Token& t : tokens) {
        if (t.matched && t.type == Token::Type::Open) {
            stack.push_back(&t);
            continue;
        }
        if (t.matched && t.type == Token::Type::Close) {
            // Needs no check, since matched pairs nest: the top is this tag's partner.
            stack.pop_back();
            continue;
        }
        Run run = StyleOf(stack);
        // Merging keeps neighbouring runs different in style even when the tags between them
        // enclose nothing: "a<b></b>b" yields one run "ab".
        if (!runs.empty() && SameStyle(runs.back(), run)) {
            runs.back().text += t.source;
        } else {
            run.text = t.source;
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

std::string RichText::Strip(std::string_view markup) {
    std::string out;
    // Going through Parse keeps unmatched tags: "<b>a</b> <x>" becomes "a <x>".
    for (const Run& run : Parse(markup)) {
        out += run.text;
    }
    return out;
}

}  // namespace obl
