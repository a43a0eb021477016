#pragma once
// What a failing call through the Android bridge throws: no bridge on this
// platform, a missing class or member, or an exception on the Java side
// (its message then starts with the Java exception's class name).

#include <stdexcept>

namespace obl::android {

class JavaError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace obl::android
