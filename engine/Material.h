#pragma once
// A material: a shader with the values of its properties. Materials built in
// code are owned through std::shared_ptr by their maker and by whoever draws
// or animates them (a running tween keeps its material alive). Copying a
// material gives an independent material with the same values.
// Main thread only.

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Math.h"

namespace obl {

class Shader;
class Texture;

class Material {
public:
    /// A material with the shader's colour properties at their defaults.
    /// Without a shader it starts with no properties.
    explicit Material(std::shared_ptr<Shader> shader);

    std::string name;
    /// The "_MainTex" slot; absent draws untextured.
    std::shared_ptr<Texture> mainTexture;

    const std::shared_ptr<Shader>& shader() const { return _shader; }
    /// Changes the shader; its colour properties the material lacks are added
    /// at their defaults, values already set are kept.
    void SetShader(std::shared_ptr<Shader> shader);

    /// Whether the shader declares `property` (colour or texture) or a colour
    /// was set under that name.
    bool HasProperty(std::string_view property) const;
    /// The colour property's value; transparent black when it has none.
    Color GetColor(std::string_view property) const;
    /// Sets a colour property, adding it when the shader does not declare it
    /// (it then has no effect on drawing but reads back).
    void SetColor(std::string_view property, Color value);

    /// The main colour, "_Color".
    Color color() const { return GetColor(kColor); }
    void SetColor(Color value) { SetColor(kColor, value); }

    static constexpr std::string_view kColor = "_Color";

private:
    void AddShaderDefaults();

    std::shared_ptr<Shader> _shader;
    std::map<std::string, Color, std::less<>> _colors;
};

}  // namespace obl
