#include "engine/Font.h"

#include "engine/BuiltinCatalog.h"

namespace obl {

namespace {
BuiltinCatalog<Font>& Catalog() {
    static BuiltinCatalog<Font> catalog({std::string(Font::kLegacyRuntime), std::string(Font::kArial)},
                                        [](const std::string& name) { return std::make_shared<Font>(name); });
    return catalog;
}
}  // namespace

std::shared_ptr<Font> Font::GetBuiltin(std::string_view name) { return Catalog().Find(name); }

std::shared_ptr<Font> Font::GetBuiltin(std::string_view name, std::string_view fallback) {
    if (auto font = GetBuiltin(name)) return font;
    return GetBuiltin(fallback);
}

Font::ScopedUnavailable::ScopedUnavailable(std::string name) : _name(std::move(name)) { Catalog().Hide(_name); }
Font::ScopedUnavailable::~ScopedUnavailable() { Catalog().Unhide(_name); }

}  // namespace obl
