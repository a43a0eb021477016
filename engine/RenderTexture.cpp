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

bool RenderTexture::SwapPixels(std::vector<std::uint8_t>& pixels) {
    if (!Create() || pixels.size() != _pixels->size()) {
        return false;
    }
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
    if (_lent) {
        _pixels = Lendable(*_pixels);
        _lent = false;
    }
    return *_pixels;
}

std::shared_ptr<const std::vector<std::uint8_t>> RenderTexture::SharePixels() const {
    OBL_ASSERT_MAIN_THREAD();
    _lent = _lent || _pixels != nullptr;
    return _pixels;
}

std::span<const std::uint8_t> RenderTexture::Pixels() const {
    if (!_pixels) {
        return {};
    }
    return *_pixels;
}

void RenderTexture::Release() {
    OBL_ASSERT_MAIN_THREAD();
    _created = false;
    // Give the memory back, not just the size (a reader keeps its share).
    _pixels.reset();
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
