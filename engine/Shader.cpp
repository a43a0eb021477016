/*
 * Supplies the built-in shaders through one catalog that pairs a fixed list of names with
 * MakeBuiltin. Find asks that catalog by name. MakeBuiltin picks the colour properties and texture
 * slots from the name alone, and the constructor keeps them in private members that have no
 * setter.
 */
#include "engine/Shader.h"

#include <algorithm>

namespace obl {

namespace {
// Names without a branch of their own, such as "Standard" and "UI/Default", reach the last return
// and get both _Color and _MainTex. A new built-in needs a branch only if its properties differ
// from that pair.
std::shared_ptr<Shader> MakeBuiltin(const std::string& name) {
    const Shader::ColorProperty color{"_Color", Color::White()};
    const std::vector<std::string> mainTex{"_MainTex"};
    if (name == "Unlit/Texture") {
        return std::make_shared<Shader>(name, std::vector<Shader::ColorProperty>{}, mainTex);
    }
    if (name == "Unlit/Color") {
        return std::make_shared<Shader>(name, std::vector{color}, std::vector<std::string>{});
    }
    if (name == "Skybox/Panoramic") {
        return std::make_shared<Shader>(name, std::vector<Shader::ColorProperty>{{"_Tint", Color::White()}}, mainTex);
    }
    return std::make_shared<Shader>(name, std::vector{color}, mainTex);
}
}  // namespace

BuiltinCatalog<Shader>& Shader::Builtins() {
    // Built on the first call, so lookups made during static initialisation elsewhere still find a
    // constructed catalog.
    static BuiltinCatalog<Shader> catalog({"Unlit/Texture", "Unlit/Color", "Unlit/Transparent", "Sprites/Default",
                                           "UI/Default", "Skybox/Panoramic", "Standard"},
                                          MakeBuiltin);
    return catalog;
}

Shader::Shader(std::string name, std::vector<ColorProperty> colorProperties, std::vector<std::string> textureProperties)
    : _name(std::move(name))
    , _colorProperties(std::move(colorProperties))
    , _textureProperties(std::move(textureProperties)) {}

std::shared_ptr<Shader> Shader::Find(std::string_view name) { return Builtins().Find(name); }

bool Shader::HasTextureProperty(std::string_view name) const {
    return std::find(_textureProperties.begin(), _textureProperties.end(), name) != _textureProperties.end();
}

}  // namespace obl
