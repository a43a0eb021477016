/*
 * Keeps a material's colours in its own map, filled from the shader's declared defaults, so
 * reading a colour never has to consult the shader. Textures are not copied, so only they are
 * looked up there.
 */
#include "engine/Material.h"

#include "engine/Shader.h"
#include "engine/ThreadCheck.h"

namespace obl {

Material::Material(std::shared_ptr<Shader> shader) : _shader(std::move(shader)) { AddShaderDefaults(); }

void Material::SetShader(std::shared_ptr<Shader> shader) {
    OBL_ASSERT_MAIN_THREAD();
    _shader = std::move(shader);
    AddShaderDefaults();
}

void Material::AddShaderDefaults() {
    if (!_shader) {
        return;
    }
    for (const auto& p : _shader->ColorProperties()) {
        // try_emplace leaves an existing entry alone: a red set under the old shader stays red
        // after SetShader, even where the new shader's default is white.
        _colors.try_emplace(p.name, p.defaultValue);
    }
}

bool Material::HasProperty(std::string_view property) const {
    if (_colors.find(property) != _colors.end()) {
        return true;
    }
    return _shader && _shader->HasTextureProperty(property);
}

Color Material::GetColor(std::string_view property) const {
    const auto it = _colors.find(property);
    return it != _colors.end() ? it->second : Color::Clear();
}

void Material::SetColor(std::string_view property, Color value) {
    OBL_ASSERT_MAIN_THREAD();
    const auto it = _colors.find(property);
    if (it != _colors.end()) {
        it->second = value;
    } else {
        _colors.emplace(std::string(property), value);
    }
}

}  // namespace obl
