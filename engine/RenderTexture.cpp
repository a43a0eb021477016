#include "engine/RenderTexture.h"

#include <cstddef>
#include <utility>

#include "engine/ThreadCheck.h"

namespace obl {

RenderTexture::RenderTexture(int width, int height, int depth) : Texture(width, height), _depth(depth) {}

bool RenderTexture::Create() {
    OBL_ASSERT_MAIN_THREAD();
    if (_created) {
        return true;
    }
    if (width() == 0 || height() == 0) {
        return false;
    }
    _pixels = Lendable(
        std::vector<std::uint8_t>(static_cast<std::size_t>(width()) * static_cast<std::size_t>(height()) * 4, 0));
    _created = true;
    return true;
}

void RenderTexture::SetPlanes(std::shared_ptr<const PlanePicture> planes) {
    if (!planes || !Create()) {
        return;
    }
    _planes = std::move(planes);
    _planesAhead = true;
}

void RenderTexture::Materialise() const {
    if (!_planesAhead || !_planes) {
        return;
    }
    _planesAhead = false;
    std::vector<std::uint8_t> rgba = _planes->ToRgba(width(), height());
    if (rgba.size() == _pixels->size()) {
        // A lent store is its readers'; the converted picture goes into a new one.
        _pixels = Lendable(std::move(rgba));
        _lent = false;
    }
}

bool RenderTexture::SwapPixels(std::vector<std::uint8_t>& pixels) {
    if (!Create() || pixels.size() != _pixels->size()) {
        return false;
    }
    _planes.reset();
    _planesAhead = false;
    // A lent store is its readers' now, however soon they let it go.
    if (_lent) {
        _pixels = Lendable(std::move(pixels));
        pixels = TakeSpare();
        _lent = false;
    } else {
        _pixels->swap(pixels);
    }
    return true;
}

std::span<std::uint8_t> RenderTexture::Pixels() {
    if (!_pixels) {
        return {};
    }
    Materialise();
    // Written from now on: the pixels are the picture, not the planes.
    _planes.reset();
    if (_lent) {
        _pixels = Lendable(*_pixels);
        _lent = false;
    }
    return *_pixels;
}

std::shared_ptr<const std::vector<std::uint8_t>> RenderTexture::SharePixels() const {
    OBL_ASSERT_MAIN_THREAD();
    if (_pixels) {
        Materialise();
    }
    _lent = _lent || _pixels != nullptr;
    return _pixels;
}

std::span<const std::uint8_t> RenderTexture::Pixels() const {
    if (!_pixels) {
        return {};
    }
    Materialise();
    return *_pixels;
}

void RenderTexture::Release() {
    OBL_ASSERT_MAIN_THREAD();
    _created = false;
    // Give the memory back, not just the size (a reader keeps its share).
    _pixels.reset();
    _planes.reset();
    _planesAhead = false;
    _lent = false;
    // The spare goes with it.
    TakeSpare();
}

void RenderTexture::Recycle::operator()(std::vector<std::uint8_t>* store) const {
    const std::unique_ptr<std::vector<std::uint8_t>> owned(store);
    std::lock_guard lock(spare->mutex);
    if (spare->pixels.empty()) {
        spare->pixels.swap(*owned);
    }
}

std::shared_ptr<std::vector<std::uint8_t>> RenderTexture::Lendable(std::vector<std::uint8_t> pixels) const {
    return {std::make_unique<std::vector<std::uint8_t>>(std::move(pixels)).release(), Recycle{_spare}};
}

std::vector<std::uint8_t> RenderTexture::TakeSpare() {
    std::lock_guard lock(_spare->mutex);
    return std::exchange(_spare->pixels, {});
}

}  // namespace obl
