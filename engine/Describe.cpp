#include "engine/Describe.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace obl {

namespace {

/// The demangled name of the exception being handled; empty if unknown.
std::string TypeOfCurrentException() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) {
        return {};
    }
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type->name());
}

}  // namespace

std::string Describe(std::exception_ptr e) {
    if (!e) {
        return "no exception";
    }
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return ex.what();
    } catch (...) {
        const std::string type = TypeOfCurrentException();
        return type.empty() ? "unknown exception" : "unknown exception of type " + type;
    }
}

}  // namespace obl
