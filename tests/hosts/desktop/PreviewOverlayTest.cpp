// The preview's overlay: a cross at the centre that shows on dark and light
// pictures alike, and the help line along the bottom.

#include <gtest/gtest.h>

#include "hosts/desktop/PreviewOverlay.h"

namespace obl::app {
namespace {

view::RgbaImage Plain(std::uint8_t grey) {
    view::RgbaImage p{160, 90, {}};
    p.rgba.assign(static_cast<std::size_t>(p.width) * p.height * 4, grey);
    return p;
}

int Red(const view::RgbaImage& p, int x, int y) { return p.rgba[(static_cast<std::size_t>(y) * p.width + x) * 4]; }

TEST(PreviewOverlayTest, ACrossMarksTheCentreOnDarkAndLightPicturesAndTheLineLiesAlongTheBottom) {
    PreviewOverlay overlay;
    for (const std::uint8_t grey : {std::uint8_t{0}, std::uint8_t{255}}) {
        SCOPED_TRACE(static_cast<int>(grey));
        view::RgbaImage p = Plain(grey);
        overlay.Draw(p, "P: pause");
        EXPECT_EQ(Red(p, 80, 45), 255) << "the cross's light line";
        EXPECT_LT(Red(p, 84, 46), 100) << "its dark edge";
        EXPECT_EQ(Red(p, 80, 20), grey) << "away from the cross";
        int light = 0;
        for (int y = p.height - PreviewOverlay::kBand; y < p.height; ++y) {
            for (int x = 0; x < 80; ++x) {
                light += Red(p, x, y) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(light, 10) << "the help line's letters";
    }
}

}  // namespace
}  // namespace obl::app
