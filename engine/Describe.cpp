/*
 * Builds readable text for exceptions and components from their run-time type. Demangled does the
 * shared work, and falls back to the raw type name when demangling fails.
 */
#include "engine/Describe.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/Component.h"
#include "engine/SceneObject.h"

namespace obl {

namespace {

std::string Demangled(const std::type_info& type) {
    int status = 0;
    // __cxa_demangle returns memory from malloc, so it has to be released with free.
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

/// The demangled name of the exception being handled; empty if unknown.
std::string TypeOfCurrentException() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? Demangled(*type) : std::string();
}

}  // namespace

std::string Describe(std::exception_ptr e) {
    if (!e) {
        return "no exception";
    }
    try {
        // An exception_ptr can only be examined by throwing it again; both handlers return, so
        // nothing leaves this function.
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        const std::string type = TypeOfCurrentException();
        return type.empty() ? "unknown exception" : "unknown exception of type " + type;
    }
}

std::string ShortTypeName(const std::type_info& type) {
    std::string name = Demangled(type);
    // "obl::Stick" becomes "Stick"; a name without "::" stays whole.
    if (const auto colon = name.rfind("::"); colon != std::string::npos) {
        name.erase(0, colon + 2);
    }
    return name;
}

std::string Describe(const Component& component) {
    // typeid on a reference to a polymorphic class gives the object's actual class, not Component.
    return component.gameObject().Name() + " (" + ShortTypeName(typeid(component)) + ")";
}

}  // namespace obl
