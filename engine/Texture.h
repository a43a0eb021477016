#pragma once
// Base of the engine's textures: a size and the sampling settings. Textures
// are owned through std::shared_ptr by whoever made them and by the materials
// and images that show them. Main thread only.

#include <string>

namespace obl {

enum class FilterMode { Point, Bilinear, Trilinear };
/// What sampling does outside 0..1 (and GetPixel outside the texture).
enum class TextureWrapMode { Repeat, Clamp, Mirror };

class Texture {
public:
    virtual ~Texture() = default;
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    int width() const { return _width; }
    int height() const { return _height; }

    std::string name;
    FilterMode filterMode = FilterMode::Bilinear;
    TextureWrapMode wrapMode = TextureWrapMode::Repeat;

protected:
    /// Negative sizes count as 0.
    Texture(int width, int height) : _width(width > 0 ? width : 0), _height(height > 0 ? height : 0) {}

private:
    int _width;
    int _height;
};

}  // namespace obl
