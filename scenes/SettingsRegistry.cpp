/*
 * Turns command-line texts into typed overrides and writes them into the components of an object
 * tree. Parse looks the setting up in _fields and reads the value by the field's kind, with
 * Checked applying a numeric field's range check. Apply then walks the tree and offers each
 * override to each component through the field's setter. Settings must be added before they can be
 * parsed or applied.
 */
#include "scenes/SettingsRegistry.h"

#include "base/ParseNumber.h"
#include "engine/SceneObject.h"
#include "scenes/SceneSettingsTable.h"

namespace obl::scenes {

namespace {

// Visits an object's own components first, then descends into its children in order.
void ApplyBelow(const std::function<void(Component&)>& each, SceneObject& object) {
    for (const auto& c : object.Components()) {
        each(*c);
    }
    for (const auto& child : object.Children()) {
        ApplyBelow(each, *child);
    }
}

}  // namespace

// The table is filled once, on the first call, and is constant afterwards.
const SettingsRegistry& SettingsRegistry::Scenes() {
    static const SettingsRegistry registry = [] {
        SettingsRegistry r;
        AddSceneSettings(r);
        return r;
    }();
    return registry;
}

// Returns null for an unknown name, and the first entry if a name was added twice. The pointer
// leads into _fields, so a later Add can invalidate it.
const SettingsRegistry::Field* SettingsRegistry::Find(std::string_view className, std::string_view field) const {
    for (const Field& f : _fields) {
        if (f.className == className && f.field == field) {
            return &f;
        }
    }
    return nullptr;
}

std::vector<std::string> SettingsRegistry::Names() const {
    std::vector<std::string> names;
    names.reserve(_fields.size());
    for (const Field& f : _fields) {
        names.push_back(f.className + "." + f.field);
    }
    return names;
}

bool SettingsRegistry::KnowsClass(std::string_view className) const {
    for (const Field& f : _fields) {
        if (f.className == className) {
            return true;
        }
    }
    return false;
}

// Splits at the first '=' and at the first dot before it, so the value may hold both characters:
// "A.b=1.5" gives class A, field b and value 1.5. An empty class or field name is refused, while
// an empty value goes on to the check of its kind.
SettingsRegistry::Parsed SettingsRegistry::Parse(std::string_view text) const {
    const auto eq = text.find('=');
    const auto dot = text.substr(0, eq).find('.');
    if (eq == std::string_view::npos || dot == std::string_view::npos || dot == 0 || dot + 1 == eq) {
        return {std::nullopt, "--set needs Class.field=VALUE, not '" + std::string(text) + "'"};
    }
    const std::string className(text.substr(0, dot));
    const std::string field(text.substr(dot + 1, eq - dot - 1));
    const std::string_view value = text.substr(eq + 1);
    // Asked before Find so that a misspelt class and a misspelt field get different messages.
    if (!KnowsClass(className)) {
        return {std::nullopt, "--set: no component class '" + className + "' has scene settings"};
    }
    const Field* f = Find(className, field);
    if (!f) {
        return {std::nullopt, "--set: " + className + " has no setting '" + field + "'"};
    }
    const std::string name = className + "." + field;
    // The kind fixes which type the variant holds. The setter reads it back with std::get for the
    // member's type, which throws on a mismatch.
    switch (f->kind) {
        case Kind::Number:
            if (const auto v = ParseNumber<float>(value)) {
                return Checked(*f, Override{className, field, *v}, value);
            }
            return {std::nullopt, "--set " + name + " needs a number, not '" + std::string(value) + "'"};
        case Kind::WholeNumber:
            if (const auto v = ParseNumber<int>(value)) {
                return Checked(*f, Override{className, field, *v}, value);
            }
            return {std::nullopt, "--set " + name + " needs a whole number, not '" + std::string(value) + "'"};
        case Kind::Flag:
            if (value == "true" || value == "false") {
                return {Override{className, field, value == "true"}, std::nullopt};
            }
            return {std::nullopt, "--set " + name + " needs true or false, not '" + std::string(value) + "'"};
        case Kind::Text:
            break;
    }
    return {Override{className, field, std::string(value)}, std::nullopt};
}

SettingsRegistry::Parsed SettingsRegistry::Checked(const Field& f, Override o, std::string_view text) const {
    // Without a check the function is empty, and calling it would throw.
    if (f.refuses) {
        if (const auto needs = f.refuses(o.value)) {
            return {std::nullopt, "--set " + f.className + "." + f.field + " needs " + std::string(*needs) + ", not '" +
                                      std::string(text) + "'"};
        }
    }
    return {std::move(o), std::nullopt};
}

// Counts successful writes, not overrides: one override on a class with three instances counts 3.
// If two overrides name the same field, both count and the later one stays.
int SettingsRegistry::Apply(std::span<const Override> overrides, SceneObject& root) const {
    int count = 0;
    ApplyBelow(
        [&](Component& c) {
            for (const Override& o : overrides) {
                // An unknown name is skipped, and the setter returns false for a component of
                // another class.
                if (const Field* f = Find(o.className, o.field); f && f->set(c, o.value)) {
                    ++count;
                }
            }
        },
        root);
    return count;
}

}  // namespace obl::scenes
