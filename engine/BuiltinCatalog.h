#pragma once
// The engine's built-in assets of one kind (fonts, shaders), looked up by
// name. Each asset is made once and shared; a test can make one unavailable
// for a while to exercise its caller's fallback. Main thread only.

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace obl {

template <class T>
class BuiltinCatalog {
public:
    /// `make` builds the asset for a known name.
    BuiltinCatalog(std::vector<std::string> names, std::function<std::shared_ptr<T>(const std::string&)> make)
        : _make(std::move(make)) {
        for (auto& n : names) {
            _entries.push_back({std::move(n), nullptr});
        }
    }

    /// The asset, or nullptr when the name is unknown or hidden.
    std::shared_ptr<T> Find(std::string_view name) {
        if (std::find(_hidden.begin(), _hidden.end(), name) != _hidden.end()) {
            return nullptr;
        }
        for (auto& e : _entries) {
            if (e.name != name) {
                continue;
            }
            if (!e.asset) {
                e.asset = _make(e.name);
            }
            return e.asset;
        }
        return nullptr;
    }

    /// Hides a name from Find until as many Unhide calls (hiding nests).
    void Hide(std::string name) { _hidden.push_back(std::move(name)); }
    void Unhide(std::string_view name) {
        if (auto it = std::find(_hidden.begin(), _hidden.end(), name); it != _hidden.end()) {
            _hidden.erase(it);
        }
    }

private:
    struct Entry {
        std::string name;
        std::shared_ptr<T> asset;
    };
    std::function<std::shared_ptr<T>(const std::string&)> _make;
    std::vector<Entry> _entries;
    std::vector<std::string> _hidden;
};

/// For tests: while it lives, `Asset::Builtins()` does not know `name`, so
/// the callers' fallbacks run.
template <class Asset>
class ScopedBuiltinHide {
public:
    explicit ScopedBuiltinHide(std::string name) : _name(std::move(name)) { Asset::Builtins().Hide(_name); }
    ~ScopedBuiltinHide() { Asset::Builtins().Unhide(_name); }
    ScopedBuiltinHide(const ScopedBuiltinHide&) = delete;
    ScopedBuiltinHide& operator=(const ScopedBuiltinHide&) = delete;

private:
    std::string _name;
};

}  // namespace obl
