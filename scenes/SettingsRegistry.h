#pragma once
// The scene settings `obl run --set Class.field=VALUE` may override, per
// component class, and the overrides themselves. An override applies to
// every instance of its class in every scene as the scene is built, after
// the scene's own values and before the components wake. References to
// other objects and secrets (the API token) are not settings here. Main
// thread only.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "scenes/DownloaderLimits.h"

namespace obl {
class Component;
class SceneObject;
}  // namespace obl

namespace obl::scenes {

class SettingsRegistry {
public:
    using Value = std::variant<float, int, bool, std::string>;

    struct Override {
        std::string className;
        std::string field;
        Value value;
    };

    struct Parsed {
        std::optional<Override> setting;
        /// Set when the text names no known setting or carries a value of the
        /// wrong type: a one-line message naming it.
        std::optional<std::string> error;
    };

    /// The settings of the app's scene components.
    static const SettingsRegistry& Scenes();

    /// Registers `field` of component class `C` (float, int, bool or
    /// std::string member); with `check`, a value it refuses is a usage error.
    template <class C, class T>
    void Add(std::string className, std::string field, T C::*member,
             std::type_identity_t<std::optional<SettingCheck<T>>> check = {}) {
        Field f{std::move(className), std::move(field), KindOf<T>(), [member](Component& c, const Value& v) {
                    auto* target = dynamic_cast<C*>(&c);
                    if (!target) {
                        return false;
                    }
                    target->*member = std::get<T>(v);
                    return true;
                }};
        if (check) {
            f.refuses = [c = *check](const Value& v) -> std::optional<std::string_view> {
                if (c.accepts(std::get<T>(v))) {
                    return std::nullopt;
                }
                return c.needs;
            };
        }
        _fields.push_back(std::move(f));
    }

    /// Reads "Class.field=VALUE".
    Parsed Parse(std::string_view text) const;

    /// Every setting as "Class.field", in the order they were added.
    std::vector<std::string> Names() const;

    /// Applies `overrides` to every component of `root` and below it,
    /// inactive objects included; returns how many fields were set.
    int Apply(std::span<const Override> overrides, SceneObject& root) const;

private:
    enum class Kind { Number, WholeNumber, Flag, Text };
    struct Field {
        std::string className;
        std::string field;
        Kind kind;
        std::function<bool(Component&, const Value&)> set;
        /// What the value needs when the field's check refuses it; absent
        /// when it takes it (or has no check).
        std::function<std::optional<std::string_view>(const Value&)> refuses = {};
    };

    /// The override, or the usage error when `f`'s check refuses its value.
    Parsed Checked(const Field& f, Override o, std::string_view text) const;

    template <class T>
    static constexpr Kind KindOf() {
        if constexpr (std::is_same_v<T, float>) {
            return Kind::Number;
        } else if constexpr (std::is_same_v<T, int>) {
            return Kind::WholeNumber;
        } else if constexpr (std::is_same_v<T, bool>) {
            return Kind::Flag;
        } else {
            static_assert(std::is_same_v<T, std::string>, "settings are float, int, bool or std::string");
            return Kind::Text;
        }
    }

    const Field* Find(std::string_view className, std::string_view field) const;
    bool KnowsClass(std::string_view className) const;

    std::vector<Field> _fields;
};

}  // namespace obl::scenes
