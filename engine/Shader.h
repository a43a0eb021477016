#pragma once
// A shader of the engine, found by name. Each declares the colour properties
// (with their defaults) and texture slots a material made with it starts
// with. Shaders are shared, immutable assets. Main thread only.
//
// Built in:
//   "Unlit/Texture"      _MainTex
//   "Unlit/Color"        _Color
//   "Unlit/Transparent"  _MainTex × _Color, alpha blended
//   "Sprites/Default"    _MainTex × _Color, alpha blended
//   "UI/Default"         _MainTex × _Color, alpha blended
//   "Skybox/Panoramic"   _MainTex × _Tint (a 360° picture; white shows it unchanged)
//   "Standard"           _MainTex × _Color, lit

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/BuiltinCatalog.h"
#include "engine/Math.h"

namespace obl {

class Shader {
public:
    struct ColorProperty {
        std::string name;
        Color defaultValue;
    };

    Shader(std::string name, std::vector<ColorProperty> colorProperties, std::vector<std::string> textureProperties);

    /// The shader of that name, or nullptr when the engine has none (callers
    /// then take their fallback).
    static std::shared_ptr<Shader> Find(std::string_view name);

    const std::string& Name() const { return _name; }
    const std::vector<ColorProperty>& ColorProperties() const { return _colorProperties; }
    const std::vector<std::string>& TextureProperties() const { return _textureProperties; }
    bool HasTextureProperty(std::string_view name) const;

    /// The engine's built-in shaders.
    static BuiltinCatalog<Shader>& Builtins();
    /// For tests: the built-in shader `name` cannot be found while this lives.
    using ScopedUnavailable = ScopedBuiltinHide<Shader>;

private:
    std::string _name;
    std::vector<ColorProperty> _colorProperties;
    std::vector<std::string> _textureProperties;
};

}  // namespace obl
