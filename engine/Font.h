#pragma once
// A font asset. The engine ships two built-in fonts: "LegacyRuntime.ttf", the
// current legacy UI font, and "Arial.ttf", the older one. Fonts are shared
// (std::shared_ptr) by every text that uses them. Main thread only.

#include <memory>
#include <string>
#include <string_view>

#include "engine/BuiltinCatalog.h"

namespace obl {

class Font {
public:
    static constexpr std::string_view kLegacyRuntime = "LegacyRuntime.ttf";
    static constexpr std::string_view kArial = "Arial.ttf";

    explicit Font(std::string name) : _name(std::move(name)) {}

    const std::string& Name() const { return _name; }

    /// The built-in font of that name, or nullptr when there is none (or it
    /// is made unavailable).
    static std::shared_ptr<Font> GetBuiltin(std::string_view name);
    /// The built-in font `name`, else the built-in `fallback`, else nullptr.
    static std::shared_ptr<Font> GetBuiltin(std::string_view name, std::string_view fallback);

    /// The engine's built-in fonts.
    static BuiltinCatalog<Font>& Builtins();
    /// For tests: the built-in font `name` cannot be found while this lives.
    using ScopedUnavailable = ScopedBuiltinHide<Font>;

private:
    std::string _name;
};

}  // namespace obl
