// Pixel textures and render targets.

#include <gtest/gtest.h>

#include <vector>

#include "engine/RenderTexture.h"
#include "engine/Texture2D.h"

namespace obl::test {
namespace {

// Writes colours into pixel textures and render targets and checks the bytes, the wrapping and the
// ownership of the pixel store. Texture2D keeps four bytes per pixel, bottom row first, and
// converts between float colours and bytes on each access; its revision moves only on Apply.
// RenderTexture has a store only between creation and release, and can swap it with a producer's
// buffer or share it with readers. The sharing test fixes when that store is handed back, copied
// or left to its readers.
TEST(Texture2DTest, StartsTransparentAndStoresPixelsAsRgbaBytesFromTheBottomRow) {
    Texture2D tex(3, 2);
    EXPECT_EQ(tex.GetPixel(2, 1), Color::Clear());
    ASSERT_EQ(tex.RawData().size(), 3u * 2u * 4u);
    tex.SetPixel(1, 0, Color(1, 0.5f, 0, 0.25f));
    const auto raw = tex.RawData();
    // Pixel (1, 0) starts at byte (0 * 3 + 1) * 4 = 4. Channels are rounded, not truncated: 0.5 *
    // 255 = 127.5 becomes 128, and 0.25 * 255 = 63.75 becomes 64.
    EXPECT_EQ(raw[4], 255);
    EXPECT_EQ(raw[5], 128);
    EXPECT_EQ(raw[6], 0);
    EXPECT_EQ(raw[7], 64);
    tex.SetPixel(0, 1, Color::White());
    // raw was taken before this write and still shows it, so RawData is a view of the store and
    // not a copy. A row is 3 * 4 = 12 bytes long, and the alpha is the fourth byte of the pixel.
    EXPECT_EQ(raw[12 + 3], 255);
}

TEST(Texture2DTest, ChannelsAreClampedAndQuantisedToBytes) {
    Texture2D tex(1, 1);
    tex.SetPixel(0, 0, Color(2.0f, -1.0f, 0.2f, 0.5f));
    const Color c = tex.GetPixel(0, 0);
    EXPECT_FLOAT_EQ(c.r, 1.0f);
    EXPECT_FLOAT_EQ(c.g, 0.0f);
    // 0.2 * 255 is 51, so this channel survives the trip through a byte, while 0.5 comes back as
    // 128 / 255.
    EXPECT_FLOAT_EQ(c.b, 51.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 128.0f / 255.0f);
}

TEST(Texture2DTest, PixelsOutsideAreIgnoredOnWriteAndWrappedOnRead) {
    Texture2D tex(4, 1);
    for (int x = 0; x < 4; ++x) {
        // Each column stores its own index as the red byte, so a read tells which column it came
        // from.
        tex.SetPixel(x, 0, Color(static_cast<float>(x) / 255.0f, 0, 0, 1));
    }
    // Had these writes been clamped or wrapped, they would have turned an edge column white and
    // broken the reads below.
    tex.SetPixel(4, 0, Color::White());
    tex.SetPixel(-1, 0, Color::White());
    struct Case {
        TextureWrapMode mode;
        int x;
        int expectedColumn;
    };
    // Repeat at -1 must give 3, although % in C++ gives -1. Mirror runs forwards and then
    // backwards over 8 columns: 4 maps to 3, 6 maps to 7 - 6 = 1, and -1 maps to 0.
    for (const Case& c :
         {Case{TextureWrapMode::Clamp, -3, 0}, Case{TextureWrapMode::Clamp, 9, 3}, Case{TextureWrapMode::Repeat, -1, 3},
          Case{TextureWrapMode::Repeat, 5, 1}, Case{TextureWrapMode::Mirror, 4, 3},
          Case{TextureWrapMode::Mirror, -1, 0}, Case{TextureWrapMode::Mirror, 6, 1}}) {
        tex.wrapMode = c.mode;
        EXPECT_FLOAT_EQ(tex.GetPixel(c.x, 0).r, static_cast<float>(c.expectedColumn) / 255.0f)
            << static_cast<int>(c.mode) << " x=" << c.x;
    }
}

TEST(Texture2DTest, SetPixelsNeedsExactlyOneColourPerPixel) {
    Texture2D tex(2, 2);
    const std::vector<Color> tooFew(3, Color::White());
    // Three colours for four pixels are refused before anything is written, as the unchanged pixel
    // below shows.
    EXPECT_FALSE(tex.SetPixels(tooFew));
    EXPECT_EQ(tex.GetPixel(0, 0), Color::Clear());
    const std::vector<Color> all{Color::Black(), Color::White(), Color::Clear(), Color(1, 0, 0, 1)};
    EXPECT_TRUE(tex.SetPixels(all));
    EXPECT_EQ(tex.GetPixels(), all);
    // The last colour of the list lands at (1, 1), so the order is row by row from the bottom
    // left.
    EXPECT_EQ(tex.GetPixel(1, 1), Color(1, 0, 0, 1));
}

// Writing a pixel alone leaves the revision as it was, so several writes can be announced with a
// single Apply.
TEST(Texture2DTest, ApplyBumpsTheRevisionTheRendererWatches) {
    Texture2D tex(1, 1);
    EXPECT_EQ(tex.revision(), 0u);
    tex.SetPixel(0, 0, Color::White());
    EXPECT_EQ(tex.revision(), 0u);
    tex.Apply();
    EXPECT_EQ(tex.revision(), 1u);
}

TEST(Texture2DTest, EmptyTextureIsHarmless) {
    // A negative size is stored as 0. Reads must return before they wrap the coordinate, since a
    // modulo by a width of 0 is undefined.
    Texture2D tex(0, -4);
    EXPECT_EQ(tex.width(), 0);
    EXPECT_EQ(tex.height(), 0);
    tex.SetPixel(0, 0, Color::White());
    EXPECT_EQ(tex.GetPixel(0, 0), Color::Clear());
    EXPECT_TRUE(tex.GetPixels().empty());
}

TEST(RenderTextureTest, PixelStoreExistsBetweenCreateAndRelease) {
    RenderTexture rt(8, 4, 24);
    EXPECT_FALSE(rt.IsCreated());
    EXPECT_TRUE(rt.Pixels().empty());
    EXPECT_TRUE(rt.Create());
    EXPECT_TRUE(rt.IsCreated());
    EXPECT_EQ(rt.Pixels().size(), 8u * 4u * 4u);
    // Create on an existing store and Release without one are both harmless repeats; the depth
    // setting outlasts the store.
    EXPECT_TRUE(rt.Create());
    rt.Release();
    EXPECT_FALSE(rt.IsCreated());
    EXPECT_TRUE(rt.Pixels().empty());
    rt.Release();
    EXPECT_EQ(rt.depth(), 24);

    RenderTexture empty(0, 4);
    EXPECT_FALSE(empty.Create());
    EXPECT_FALSE(empty.IsCreated());
}

// The buffer must hold 2 * 1 * 4 = 8 bytes. SwapPixels creates the store by itself when there is
// none yet, and on a wrong size it leaves both sides untouched.
TEST(RenderTextureTest, SwapPixelsHandsTheStoreOverOnlyAtTheTexturesSize) {
    RenderTexture rt(2, 1);
    std::vector<std::uint8_t> picture = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_TRUE(rt.SwapPixels(picture));
    EXPECT_TRUE(rt.IsCreated());
    EXPECT_EQ(std::vector<std::uint8_t>(rt.Pixels().begin(), rt.Pixels().end()),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(picture, std::vector<std::uint8_t>(8, 0));  // the old store comes back

    std::vector<std::uint8_t> wrongSize(4, 9);
    EXPECT_FALSE(rt.SwapPixels(wrongSize));
    EXPECT_EQ(wrongSize, std::vector<std::uint8_t>(4, 9));
    EXPECT_EQ(rt.Pixels()[0], 1);
}

TEST(RenderTextureTest, ASharedPictureStaysAsItWasWhileTheTextureMovesOn) {
    RenderTexture rt(2, 1);
    std::vector<std::uint8_t> first(8, 1);
    ASSERT_TRUE(rt.SwapPixels(first));
    // Shares ownership of the current store; while this pointer lives, the texture may neither
    // change those bytes nor give them away.
    const auto shared = rt.SharePixels();
    const std::uint8_t* sharedData = shared->data();

    // A new picture handed over: the shared store is not given back for reuse.
    std::vector<std::uint8_t> second(8, 2);
    ASSERT_TRUE(rt.SwapPixels(second));
    // The old store still has a reader, so the producer gets an empty vector and has to allocate
    // its next buffer itself.
    EXPECT_TRUE(second.empty());
    EXPECT_EQ(*shared, std::vector<std::uint8_t>(8, 1));
    EXPECT_EQ(rt.Pixels()[0], 2);

    // Writing into a shared store writes into a copy.
    const auto again = rt.SharePixels();
    // Asking for writable pixels while the store is shared moves the texture to a copy first, so
    // the reader keeps its 2.
    rt.Pixels()[0] = 3;
    EXPECT_EQ((*again)[0], 2);
    EXPECT_EQ(rt.Pixels()[0], 3);
    EXPECT_EQ(shared->data(), sharedData);

    // Once its readers have let go, a lent store comes back to the producer.
    const std::uint8_t* lentData = rt.SharePixels()->data();
    std::vector<std::uint8_t> third(8, 4);
    ASSERT_TRUE(rt.SwapPixels(third));
    // The same address proves that the buffer itself changed hands, without copying its bytes.
    EXPECT_EQ(third.data(), lentData);
    EXPECT_EQ(rt.Pixels()[0], 4);

    rt.Release();
    // Release drops only the texture's own share; a reader's picture lives until its last pointer
    // goes.
    EXPECT_EQ(*again, std::vector<std::uint8_t>(8, 2));
    EXPECT_EQ(rt.SharePixels(), nullptr);
}

}  // namespace
}  // namespace obl::test
