#pragma once
// Lays out UI texts and draws them through FreeType in DejaVu Sans (both of
// the engine's built-in fonts are shown in it): sizes, bold and italic runs,
// colours, alignment, wrapping at spaces and line breaks, and the dropping of
// lines that do not fit a truncating rectangle. Used by one thread at a time.

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "view/HeadView.h"

namespace obl::view {

class TextRasterizer {
public:
    TextRasterizer();
    ~TextRasterizer();
    TextRasterizer(const TextRasterizer&) = delete;
    TextRasterizer& operator=(const TextRasterizer&) = delete;

    /// False when FreeType or the font files are missing: texts are not drawn.
    bool available() const;

    /// A text drawn into the area it covers, in canvas units relative to the
    /// lower-left corner of its rectangle.
    struct Raster {
        Pixels pixels;
        Vec2 min;
        Vec2 max;
    };
    /// Draws `block` laid out in a rectangle of `size` canvas units at
    /// `scale` pixels per canvas unit; absent when nothing is drawn.
    std::optional<Raster> Draw(const TextBlock& block, Vec2 size, float scale);

    /// The pixels per canvas unit that a text quad is drawn at, seen from
    /// `eye` looking along `forward` with `focal` pixels per unit of tangent:
    /// in steps of a quarter octave, so that a slowly moving head does not
    /// redraw every frame's glyphs anew. Both renderers draw text at it.
    static float ScaleFor(const Quad& quad, Vec3 eye, Vec3 forward, float focal);
    /// Where in the world `raster` of `quad`'s text lies: its lower-left
    /// corner and full edges.
    struct Placement {
        Vec3 origin;
        Vec3 right;
        Vec3 up;
    };
    static Placement Place(const Quad& quad, const Raster& raster);

private:
    struct Glyph {
        int advance = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        std::vector<unsigned char> coverage;
    };
    struct Metrics {
        int ascender = 0;
        int descender = 0;
    };
    struct Face;

    Face* FaceFor(bool bold, bool italic);
    const Glyph& GlyphOf(Face& face, int pixelSize, char32_t codepoint);
    Metrics MetricsOf(Face& face, int pixelSize);

    struct Library;
    std::unique_ptr<Library> _library;
    std::array<std::unique_ptr<Face>, 4> _faces;
    std::map<std::tuple<const Face*, int, char32_t>, Glyph> _glyphs;
};

}  // namespace obl::view
