/*
 * Lays out styled text and draws it with FreeType into an RGBA picture. Draw has Words decode and
 * measure the runs, BreakLines wrap them into lines, and then blends each glyph's coverage into
 * the picture. Layout works in whole pixels at the given scale; the raster's corners are given
 * back in the block's own units, which Place turns into a rectangle in the world. Faces and
 * rendered glyphs are kept between calls, so measuring a glyph also prepares it for drawing.
 */
#include "view/TextRasterizer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

namespace obl::view {

namespace {

// Debian's fonts-dejavu-core; OBL_FONT_DIR points elsewhere when needed.
std::vector<std::filesystem::path> FontFolders() {
    std::vector<std::filesystem::path> folders;
    // Comes first because the constructor takes the first folder that has the file; an unset or
    // empty variable adds nothing.
    if (const char* dir = std::getenv("OBL_FONT_DIR"); dir && *dir) {
        folders.emplace_back(dir);
    }
    folders.emplace_back("/usr/share/fonts/truetype/dejavu");
    folders.emplace_back("/usr/share/fonts/TTF");
    return folders;
}

// Indexed by 1 for bold plus 2 for italic, as Words and FaceFor compute it, so the order matters:
// 3 is bold and oblique.
constexpr std::array<std::string_view, 4> kFiles = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-Oblique.ttf",
                                                    "DejaVuSans-BoldOblique.ttf"};

// Malformed bytes are shown as U+FFFD, as a UI does.
std::vector<char32_t> DecodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the number of continuation bytes; -1 marks a byte that
        // cannot start a character.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // Catches a sequence cut off by the end: with 3 bytes, a two-byte lead at index 2 gives 2
        // + 1 >= 3. The added 1 keeps the test false for ASCII.
        if (extra < 0 || i + extra >= s.size() + (extra == 0 ? 1 : 0)) {
            out.push_back(U'\uFFFD');
            ++i;
            continue;
        }
        // The mask leaves the lead byte's payload bits. For C3 A9, C3 & 1F is 3, and 3 << 6 | 29
        // gives E9 (all hexadecimal but the shift).
        char32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            ok = ok && (cc >> 6) == 2;
            cp = (cp << 6) | (cc & 0x3F);
        }
        out.push_back(ok ? cp : U'\uFFFD');
        // After a bad continuation only the lead byte is skipped, so C3 followed by 'A' gives
        // U+FFFD and then 'A'.
        i += ok ? extra + 1 : 1;
    }
    return out;
}

// A glyph on its way to the picture. `x` counts from the start of its word until Append makes it
// count from the start of its line.
struct Placed {
    char32_t cp;
    int face;
    int size;
    Color color;
    int x = 0;
};

struct Line {
    std::vector<Placed> glyphs;
    int width = 0;
    int ascender = 0;
    int height = 0;
};

/// A word with the spaces that follow it, or a line break.
struct Word {
    bool newline = false;
    int ascender = 0;
    int height = 0;
    std::vector<Placed> glyphs;
    int width = 0;
};

/// How many lines greedy wrapping at `limit` makes of `words` (one
/// paragraph, no line breaks).
int GreedyLines(std::span<const Word> words, float limit) {
    // Must break where BreakLines does, since the balanced limit is found with this count.
    int lines = 1;
    int width = 0;
    for (const Word& w : words) {
        if (w.glyphs.empty()) {
            continue;
        }
        // A word too wide for the limit still gets a line: at 100, widths 60, 50 and 120 make
        // three lines.
        if (width > 0 && width + w.width > limit) {
            ++lines;
            width = 0;
        }
        width += w.width;
    }
    return lines;
}

/// The narrowest limit at which greedy wrapping makes no more lines than at
/// `maxWidth`: the same lines, as even as they come, so that a wrapped text
/// does not leave one word alone on its last line when it could share.
float BalancedLimit(std::span<const Word> words, float maxWidth) {
    const int lines = GreedyLines(words, maxWidth);
    if (lines < 2) {
        return maxWidth;
    }
    // Binary search over whole pixels. Widths are integers, so the floor of `maxWidth` breaks like
    // `maxWidth` itself and `high` starts as a limit that works. Widths 40, 40, 40, 20 at 120 wrap
    // as 120 and 20; the search ends at 80, which gives 80 and 60, as 79 would need three lines.
    int low = 0;
    int high = static_cast<int>(std::floor(maxWidth));
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (GreedyLines(words, static_cast<float>(mid)) <= lines) {
            high = mid;
        } else {
            low = mid + 1;
        }
    }
    return std::min(maxWidth, static_cast<float>(high));
}

void DropTrailingSpaces(Line& line) {
    // The space that ended the line does not count for its alignment.
    while (!line.glyphs.empty() && line.glyphs.back().cp == U' ') {
        // The space's `x` is the line's width before it, so no advance has to be measured again.
        line.width = line.glyphs.back().x;
        line.glyphs.pop_back();
    }
}

void Append(Line& line, const Word& word) {
    for (Placed p : word.glyphs) {
        // Uses the line's width before this word is added to it.
        p.x += line.width;
        line.glyphs.push_back(p);
    }
    line.width += word.width;
    line.ascender = std::max(line.ascender, word.ascender);
    line.height = std::max(line.height, word.height);
}

/// Breaks each paragraph of `words` into lines no wider than `maxWidth`
/// (a word wider than that stands alone), balanced.
std::vector<Line> BreakLines(std::span<const Word> words, bool wrap, float maxWidth) {
    std::vector<Line> lines(1);
    std::size_t begin = 0;
    // `<=` gives empty text, or text ending in a line break, a last empty paragraph; the loop
    // leaves through the break below.
    while (begin <= words.size()) {
        std::size_t end = begin;
        while (end < words.size() && !words[end].newline) {
            ++end;
        }
        const std::span<const Word> paragraph = words.subspan(begin, end - begin);
        // Each paragraph is balanced by itself, so a long one does not narrow its neighbours.
        const float limit = wrap ? BalancedLimit(paragraph, maxWidth) : maxWidth;
        for (const Word& w : paragraph) {
            if (w.glyphs.empty()) {
                continue;
            }
            if (wrap && !lines.back().glyphs.empty() && lines.back().width + w.width > limit) {
                DropTrailingSpaces(lines.back());
                lines.emplace_back();
            }
            Append(lines.back(), w);
        }
        if (end == words.size()) {
            break;
        }
        // An empty line keeps the height of the text it stands in.
        const Word& brk = words[end];
        lines.back().ascender = std::max(lines.back().ascender, brk.ascender);
        lines.back().height = std::max(lines.back().height, brk.height);
        // The line after a break starts with the break's height, so a blank line takes up room
        // without glyphs.
        Line& next = lines.emplace_back();
        next.ascender = brk.ascender;
        next.height = brk.height;
        begin = end + 1;
    }
    return lines;
}

/// What laying out needs of the font faces.
struct FontMeasure {
    std::function<std::pair<int, int>(int face, int px)> metrics;
    std::function<int(int face, int px, char32_t cp)> advance;
};

/// The words of `block` at `scale`, measured by `font`.
std::vector<Word> Words(const TextBlock& block, float scale, const FontMeasure& font) {
    // Each word with the height of its own glyphs, so a line takes the
    // height of the words that land on it.
    std::vector<Word> words(1);
    for (const auto& run : block.runs) {
        // A relative size multiplies the block's: 1.5 on a block of 20 is 30 units, or 60 pixels
        // at scale 2.
        const float units =
            run.size ? (run.sizeRelative ? *run.size * block.fontSize : *run.size) : static_cast<float>(block.fontSize);
        const int px = std::max(1, static_cast<int>(std::lround(units * scale)));
        const int faceIndex = (run.bold ? 1 : 0) + (run.italic ? 2 : 0);
        Color color = run.color.value_or(block.color);
        // The run's own alpha is multiplied by the block's, 0.5 and 0.5 giving 0.25. Without a run
        // colour the block's alpha is already in `color` and must not count twice.
        color.a *= run.color ? block.color.a : 1.0f;
        const auto [ascender, descender] = font.metrics(faceIndex, px);
        // The descender is negative below the baseline: 28 and -8 at spacing 1.5 give 54.
        const int lineHeight = static_cast<int>(std::lround((ascender - descender) * block.lineSpacing));
        for (char32_t cp : DecodeUtf8(run.text)) {
            if (cp == U'\n') {
                Word& brk = words.emplace_back();
                brk.newline = true;
                brk.ascender = ascender;
                brk.height = lineHeight;
                // Text after the break needs a fresh word. `brk` is filled in before this, as
                // growing the vector can invalidate the reference.
                words.emplace_back();
                continue;
            }
            // The last word carries over from the previous run, so a change of style inside a word
            // does not let it wrap there.
            Word& word = words.back();
            word.ascender = std::max(word.ascender, ascender);
            word.height = std::max(word.height, lineHeight);
            word.glyphs.push_back({cp, faceIndex, px, color, word.width});
            word.width += font.advance(faceIndex, px, cp);
            if (cp == U' ') {
                // A space ends its word and counts in its width; a second space becomes a word of
                // its own. The empty word this can leave at the end is skipped when lines are
                // made.
                words.emplace_back();
            }
        }
    }
    return words;
}

// Anchors count along rows of three: 5 is column 2 and row 1, which Draw takes as right and
// middle.
int Column(Text::TextAnchor a) { return static_cast<int>(a) % 3; }
int Row(Text::TextAnchor a) { return static_cast<int>(a) / 3; }

}  // namespace

struct TextRasterizer::Library {
    FT_Library ft = nullptr;
    ~Library() {
        if (ft) {
            FT_Done_FreeType(ft);
        }
    }
};

// `pixelSize` is the size last set on the FreeType face, 0 before the first.
struct TextRasterizer::Face {
    FT_Face face = nullptr;
    int pixelSize = 0;
    ~Face() {
        if (face) {
            FT_Done_Face(face);
        }
    }
};

TextRasterizer::TextRasterizer() : _library(std::make_unique<Library>()) {
    // On failure no face is loaded, so available() is false and Draw gives nothing.
    if (FT_Init_FreeType(&_library->ft) != 0) {
        _library->ft = nullptr;
        return;
    }
    for (std::size_t i = 0; i < kFiles.size(); ++i) {
        // Each style is looked for separately and may stay null; FaceFor then falls back to the
        // regular one.
        for (const auto& folder : FontFolders()) {
            const std::string path = (folder / kFiles[i]).string();
            FT_Face face = nullptr;
            if (FT_New_Face(_library->ft, path.c_str(), 0, &face) == 0) {
                _faces[i] = std::make_unique<Face>();
                _faces[i]->face = face;
                break;
            }
        }
    }
}

TextRasterizer::~TextRasterizer() {
    // Glyph keys hold face pointers, so they go first; faces must be released before the library
    // that owns them.
    _glyphs.clear();
    for (auto& f : _faces) {
        f.reset();
    }
}

bool TextRasterizer::available() const { return _faces[0] != nullptr; }

// Null only when the regular face is missing too, which Draw rules out through available().
TextRasterizer::Face* TextRasterizer::FaceFor(bool bold, bool italic) {
    Face* f = _faces[(bold ? 1 : 0) + (italic ? 2 : 0)].get();
    return f ? f : _faces[0].get();
}

TextRasterizer::Metrics TextRasterizer::MetricsOf(Face& face, int pixelSize) {
    // The size is state of the shared face, so it is set again only when it differs.
    if (face.pixelSize != pixelSize) {
        FT_Set_Pixel_Sizes(face.face, 0, static_cast<FT_UInt>(pixelSize));
        face.pixelSize = pixelSize;
    }
    // FreeType gives these in 64ths of a pixel: 1856 >> 6 is 29.
    return {static_cast<int>(face.face->size->metrics.ascender >> 6),
            static_cast<int>(face.face->size->metrics.descender >> 6)};
}

const TextRasterizer::Glyph& TextRasterizer::GlyphOf(Face& face, int pixelSize, char32_t codepoint) {
    // The key holds the face actually used, so styles that fall back to the regular face share its
    // glyphs.
    const auto key = std::make_tuple(static_cast<const Face*>(&face), pixelSize, codepoint);
    if (auto it = _glyphs.find(key); it != _glyphs.end()) {
        return it->second;
    }
    Glyph g;
    // Called for its effect: FT_Load_Char renders at the face's current size, which another run
    // may have changed.
    MetricsOf(face, pixelSize);
    if (FT_Load_Char(face.face, codepoint, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face.face->glyph;
        g.advance = static_cast<int>(slot->advance.x >> 6);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.width = static_cast<int>(slot->bitmap.width);
        g.rows = static_cast<int>(slot->bitmap.rows);
        g.coverage.resize(static_cast<std::size_t>(g.width) * g.rows);
        for (int y = 0; y < g.rows; ++y) {
            // Copied row by row because FreeType's rows can be padded to `pitch`, while `coverage`
            // is packed to the glyph's width.
            std::copy_n(slot->bitmap.buffer + static_cast<std::ptrdiff_t>(y) * slot->bitmap.pitch, g.width,
                        g.coverage.begin() + static_cast<std::ptrdiff_t>(y) * g.width);
        }
    }
    // A glyph that failed to load is kept as well, so it is not tried again for every use.
    return _glyphs.emplace(key, std::move(g)).first->second;
}

// `size` is in the block's units and `scale` is pixels per unit. Gives nothing without a font, at
// a scale of zero or less, when no line fits, or when the picture would be empty or too large.
std::optional<TextRasterizer::Raster> TextRasterizer::Draw(const TextBlock& block, Vec2 size, float scale) {
    if (!available() || scale <= 0.0f) {
        return std::nullopt;
    }
    const FontMeasure font{
        [this](int face, int px) {
            const Metrics m = MetricsOf(*FaceFor(face & 1, face & 2), px);
            return std::pair{m.ascender, m.descender};
        },
        [this](int face, int px, char32_t cp) { return GlyphOf(*FaceFor(face & 1, face & 2), px, cp).advance; }};
    const std::vector<Line> lines = BreakLines(Words(block, scale, font), block.wrap, size.x * scale);

    const int rectW = static_cast<int>(std::ceil(size.x * scale));
    const int rectH = static_cast<int>(std::ceil(size.y * scale));
    int total = 0;
    std::size_t shown = 0;
    for (const Line& line : lines) {
        // One pixel of slack allows for rounded line heights: in 40 pixels, lines of 20 and 21
        // both stay, but 20 and 22 lose the second.
        if (block.truncate && total + line.height > rectH + 1) {
            break;
        }
        total += line.height;
        ++shown;
    }
    if (shown == 0) {
        return std::nullopt;
    }
    int widest = 0;
    for (std::size_t i = 0; i < shown; ++i) {
        widest = std::max(widest, lines[i].width);
    }
    // The drawn area: the rectangle, grown by what overflows it.
    const int col = Column(block.alignment);
    const int row = Row(block.alignment);
    const int extraW = std::max(0, widest - rectW);
    const int extraH = std::max(0, total - rectH);
    // Overflow grows away from the aligned edge: with 100 pixels for a line of 130, the rectangle
    // starts at column 0, 15 or 30 for left, centre or right.
    const int left = col == 0 ? 0 : col == 1 ? extraW / 2 : extraW;
    const int top = row == 0 ? 0 : row == 1 ? extraH / 2 : extraH;
    Raster r;
    r.pixels.width = rectW + extraW;
    r.pixels.height = rectH + extraH;
    // The bound of 8192 a side holds one picture to 256 MiB.
    if (r.pixels.width <= 0 || r.pixels.height <= 0 || r.pixels.width > 8192 || r.pixels.height > 8192) {
        return std::nullopt;
    }
    r.pixels.rgba.assign(static_cast<std::size_t>(r.pixels.width) * r.pixels.height * 4, 0);
    // The corners are measured from the rectangle's lower left, y upwards. With 30 pixels of
    // overflow, centred at scale 2, `min.x` is -7.5.
    r.min = {-static_cast<float>(left) / scale, -static_cast<float>(extraH - top) / scale};
    r.max = {static_cast<float>(rectW + extraW - left) / scale, static_cast<float>(rectH + top) / scale};

    int y = top + (row == 0 ? 0 : row == 1 ? (rectH - std::min(total, rectH)) / 2 : rectH - std::min(total, rectH));
    for (std::size_t i = 0; i < shown; ++i) {
        const Line& line = lines[i];
        // A line wider than the rectangle makes the offset negative, which `left` makes up for:
        // right-aligned, 30 + 100 - 130 is 0, while a line of 50 starts at 80.
        const int x0 = left + (col == 0 ? 0 : col == 1 ? (rectW - line.width) / 2 : rectW - line.width);
        // The whole line shares one baseline, set by its tallest ascender, so mixed sizes stand
        // level.
        const int baseline = y + line.ascender;
        for (const Placed& p : line.glyphs) {
            Face* face = FaceFor(p.face & 1, p.face & 2);
            const Glyph& g = GlyphOf(*face, p.size, p.cp);
            for (int gy = 0; gy < g.rows; ++gy) {
                const int ty = baseline - g.top + gy;
                // Bearings can push a glyph past the picture's edge; such pixels are skipped here
                // and in the column test.
                if (ty < 0 || ty >= r.pixels.height) {
                    continue;
                }
                // Rows of the picture count from the bottom.
                std::uint8_t* dst =
                    r.pixels.rgba.data() + static_cast<std::size_t>(r.pixels.height - 1 - ty) * r.pixels.width * 4;
                for (int gx = 0; gx < g.width; ++gx) {
                    const int tx = x0 + p.x + g.left + gx;
                    if (tx < 0 || tx >= r.pixels.width) {
                        continue;
                    }
                    const float a = g.coverage[static_cast<std::size_t>(gy) * g.width + gx] / 255.0f * p.color.a;
                    if (a <= 0.0f) {
                        continue;
                    }
                    std::uint8_t* px = dst + static_cast<std::size_t>(tx) * 4;
                    const float da = px[3] / 255.0f;
                    // Source-over with straight alpha, for glyphs that overlap: 0.5 over 0.5 gives
                    // 0.75. Dividing the colour by `oa` undoes the weighting, so white over black
                    // there is 0.667, stored as 170; `oa` is above zero because `a` is.
                    const float oa = a + da * (1.0f - a);
                    const float src[3] = {p.color.r, p.color.g, p.color.b};
                    for (int c = 0; c < 3; ++c) {
                        const float v = (Clamp01(src[c]) * a + px[c] / 255.0f * da * (1.0f - a)) / oa;
                        px[c] = static_cast<std::uint8_t>(std::lround(v * 255.0f));
                    }
                    px[3] = static_cast<std::uint8_t>(std::lround(oa * 255.0f));
                }
            }
        }
        y += line.height;
    }
    return r;
}

float TextRasterizer::ScaleFor(const Quad& q, Vec3 eye, Vec3 forward, float focal) {
    const Vec3 centre = q.origin + q.right * 0.5f + q.up * 0.5f;
    // Depth along the view direction, held at 0.05 or more so that a quad at or behind the eye
    // does not divide by zero or turn the scale negative.
    const float distance = std::max(0.05f, Dot(centre - eye, forward));
    const float unitsToWorld = q.size.x > 0 ? q.right.Magnitude() / q.size.x : 0.0f;
    const float scale = std::clamp(focal * unitsToWorld / distance, 0.05f, 8.0f);
    // Snaps to quarter steps of a power of two, so small head movements keep the scale and the
    // cached glyphs. Focal 600 with 0.005 world units per unit at distance 1 gives 3, which
    // becomes 2^1.5, about 2.83.
    return std::exp2(std::round(std::log2(scale) * 4.0f) / 4.0f);
}

// Both sides of `q.size` must be nonzero, as they are divided by. For a width of 100, a raster
// from -10 to 110 starts a tenth of `right` before the origin and is 1.2 times as wide.
TextRasterizer::Placement TextRasterizer::Place(const Quad& q, const Raster& raster) {
    const Vec3 ux = q.right * (1.0f / q.size.x);
    const Vec3 uy = q.up * (1.0f / q.size.y);
    return {q.origin + ux * raster.min.x + uy * raster.min.y, ux * (raster.max.x - raster.min.x),
            uy * (raster.max.y - raster.min.y)};
}

}  // namespace obl::view
