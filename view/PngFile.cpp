/*
 * Converts between RgbaImage and PNG files with libpng's simplified API. Write drops alpha,
 * encodes into a ".part" file and renames that over the target once it has been closed without
 * error; each failure after the opening removes the part file. Read expands what it finds to four
 * bytes per pixel.
 */
#include "view/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace obl::view {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

Result<void> PngFile::Write(const RgbaImage& image, const std::string& path) {
    const std::string part = path + ".part";
    File file(std::fopen(part.c_str(), "wb"));
    if (!file) {
        return Unexpected("cannot write " + path + ": " + std::generic_category().message(errno));
    }
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    // The view is opaque: RGB keeps the files small.
    png.format = PNG_FORMAT_RGB;
    // Four bytes become three per pixel: two pixels take 8 bytes in and 6 out.
    std::vector<std::uint8_t> rgb(image.rgba.size() / 4 * 3);
    for (std::size_t i = 0, j = 0; i + 3 < image.rgba.size(); i += 4, j += 3) {
        rgb[j] = image.rgba[i];
        rgb[j + 1] = image.rgba[i + 1];
        rgb[j + 2] = image.rgba[i + 2];
    }
    // A row stride of 0 tells libpng that the rows are tightly packed.
    const bool ok = png_image_write_to_stdio(&png, file.get(), 0, rgb.data(), 0, nullptr) != 0;
    // Buffered bytes may reach the disk only now, so a full disk can show up first in this result.
    // Releasing the pointer keeps FileCloser from closing the file a second time.
    const bool closed = std::fclose(file.release()) == 0;
    // Saved at once, because removing the part file may change errno.
    const int closeError = errno;
    std::error_code ec;
    if (!ok || !closed) {
        std::filesystem::remove(part, ec);
        return Unexpected("cannot write " + path + ": " +
                          (ok ? std::generic_category().message(closeError) : png.message));
    }
    std::filesystem::rename(part, path, ec);
    if (ec) {
        const std::string why = ec.message();
        std::filesystem::remove(part, ec);
        return Unexpected("cannot write " + path + ": " + why);
    }
    return {};
}

std::optional<RgbaImage> PngFile::Read(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        return std::nullopt;
    }
    // Must be set before PNG_IMAGE_SIZE, which computes the buffer size from it; libpng then
    // converts to this layout.
    png.format = PNG_FORMAT_RGBA;
    RgbaImage image;
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

}  // namespace obl::view
