# What the tests link beyond the layers: GoogleTest with GoogleMock, and
# cpp-httplib for the loopback HTTP server of tests/support/.
#
# Debian builds both against libstdc++, which a libc++ build (the headsets'
# standard library) cannot link. There GoogleTest is compiled into the build
# from Debian's own source package (googletest, /usr/src/googletest), and the
# HTTP test server is left out with the tests that serve over it; the
# libstdc++ builds (the desktop's, arm64's) still run those.
include(CheckCXXSourceCompiles)
check_cxx_source_compiles([=[
#include <version>
#ifndef _LIBCPP_VERSION
#error "not libc++"
#endif
int main() { return 0; }
]=] OBL_LIBCXX)

if(OBL_LIBCXX)
  set(OBL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source, compiled into a libc++ build")
  if(NOT EXISTS ${OBL_GTEST_SOURCE_DIR}/CMakeLists.txt)
    message(FATAL_ERROR "a libc++ build compiles GoogleTest from ${OBL_GTEST_SOURCE_DIR} (Debian's googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  # Its code is not ours to hold to our warnings.
  get_directory_property(own_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory(${OBL_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${own_options}")
  # It names its targets GTest::gtest, GTest::gmock … itself, as the package does.
  include(GoogleTest)
  set(OBL_HTTP_TEST_SERVER OFF)
else()
  find_package(GTest REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
  set(OBL_HTTP_TEST_SERVER ON)
endif()
