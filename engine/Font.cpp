/*
 * Looks up built-in fonts by name in one catalog, created on first use and shared by both
 * GetBuiltin overloads; the two-name form consults its fallback only when the first lookup yields
 * null.
 */
#include "engine/Font.h"

namespace obl {

BuiltinCatalog<Font>& Font::Builtins() {
    static BuiltinCatalog<Font> catalog({std::string(Font::kLegacyRuntime), std::string(Font::kArial)},
                                        [](const std::string& name) { return std::make_shared<Font>(name); });
    return catalog;
}

std::shared_ptr<Font> Font::GetBuiltin(std::string_view name) { return Builtins().Find(name); }

std::shared_ptr<Font> Font::GetBuiltin(std::string_view name, std::string_view fallback) {
    if (auto font = GetBuiltin(name)) {
        return font;
    }
    return GetBuiltin(fallback);
}

}  // namespace obl
