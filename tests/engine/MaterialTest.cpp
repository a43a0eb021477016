// Shader lookup and material colour properties.

#include <gtest/gtest.h>

#include <memory>

#include "engine/Material.h"
#include "engine/Shader.h"
#include "engine/Texture2D.h"

namespace obl::test {
namespace {

// Covers shader lookup by name and the colour properties a material takes from its shader.
// Materials are built from looked-up shaders, then changed, copied or given another shader, to
// show which values stay and which are filled in.
TEST(ShaderTest, FindKnowsTheBuiltinsAndNothingElse) {
    for (const char* name : {"Unlit/Texture", "Unlit/Color", "Unlit/Transparent", "Sprites/Default", "UI/Default",
                             "Skybox/Panoramic", "Standard"}) {
        auto shader = Shader::Find(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_EQ(shader->Name(), name);
        EXPECT_EQ(Shader::Find(name), shader);
    }
    // Names must match exactly: a different case or a trailing space finds nothing.
    for (const char* name : {"Unlit/Nope", "", "unlit/texture", "Sprites/Default "}) {
        EXPECT_EQ(Shader::Find(name), nullptr) << name;
    }
}

TEST(ShaderTest, UnavailableShaderLetsTheCallerFallBack) {
    Shader::ScopedUnavailable missing{"Unlit/Transparent"};
    auto shader = Shader::Find("Unlit/Transparent");
    if (!shader) {
        shader = Shader::Find("Sprites/Default");
    }
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->Name(), "Sprites/Default");
}

TEST(MaterialTest, StartsWithTheShadersColourDefaults) {
    Material sky(Shader::Find("Skybox/Panoramic"));
    EXPECT_TRUE(sky.HasProperty("_Tint"));
    EXPECT_EQ(sky.GetColor("_Tint"), Color::White());
    EXPECT_TRUE(sky.HasProperty("_MainTex"));
    EXPECT_FALSE(sky.HasProperty("_Color"));

    Material unlit(Shader::Find("Unlit/Color"));
    EXPECT_EQ(unlit.color(), Color::White());
    EXPECT_FALSE(unlit.HasProperty("_MainTex"));
}

TEST(MaterialTest, ColourPropertiesRoundTrip) {
    Material m(Shader::Find("Skybox/Panoramic"));
    m.SetColor("_Tint", Color(0, 0, 0, 1));
    EXPECT_EQ(m.GetColor("_Tint"), Color(0, 0, 0, 1));

    // Reading an unknown property gives the clear colour and does not create it, as the next check
    // shows.
    EXPECT_EQ(m.GetColor("_Glow"), Color::Clear());
    EXPECT_FALSE(m.HasProperty("_Glow"));
    m.SetColor("_Glow", Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(m.HasProperty("_Glow"));
    EXPECT_EQ(m.GetColor("_Glow"), Color(0.1f, 0.2f, 0.3f, 0.4f));

    // Without a name the colour goes to _Color, even though this shader does not declare that
    // property.
    m.SetColor(Color(1, 0, 0, 1));
    EXPECT_EQ(m.GetColor("_Color"), Color(1, 0, 0, 1));
}

TEST(MaterialTest, CopiesAreIndependentAndShareTheTexture) {
    Material original(Shader::Find("Unlit/Transparent"));
    original.mainTexture = std::make_shared<Texture2D>(4, 4);
    // The colours are copied by value, but the texture is held by a shared pointer, so both
    // materials use the same one.
    Material copy = original;
    copy.SetColor(Color::Black());
    EXPECT_EQ(original.color(), Color::White());
    EXPECT_EQ(copy.mainTexture, original.mainTexture);
    EXPECT_EQ(copy.shader(), original.shader());
}

TEST(MaterialTest, NewShaderAddsItsDefaultsAndKeepsSetValues) {
    // A material may exist without a shader; it then has no default properties.
    Material m(nullptr);
    EXPECT_FALSE(m.HasProperty("_Color"));
    m.SetColor("_Tint", Color(0.5f, 0.5f, 0.5f, 1));
    m.SetShader(Shader::Find("Skybox/Panoramic"));
    // The shader's default for _Tint is white, but a value set earlier wins over it.
    EXPECT_EQ(m.GetColor("_Tint"), Color(0.5f, 0.5f, 0.5f, 1));
    m.SetShader(Shader::Find("Sprites/Default"));
    EXPECT_EQ(m.color(), Color::White());
    // Properties the new shader does not have are kept, not removed.
    EXPECT_TRUE(m.HasProperty("_Tint"));
}

}  // namespace
}  // namespace obl::test
