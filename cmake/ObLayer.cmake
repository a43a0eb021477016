# One static library per folder. Sources are picked up by glob so that adding a
# component is adding its .h/.cpp pair, nothing else.
#   obl_layer(<target> [EXCLUDE <subfolders...>] [DEPS <targets...>])
# A subfolder that is a library of its own (media/sdl/) is left out by EXCLUDE.
function(obl_layer target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Whether `file` includes the loopback HTTP server of tests/support/, itself
# or through the tests' own headers.
function(obl_uses_http_test_server file out)
  file(STRINGS ${file} includes REGEX "^#include \"tests/")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*$" "\\1" header "${line}")
    if(header STREQUAL "tests/support/TestHttpServer.h")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
      obl_uses_http_test_server(${PROJECT_SOURCE_DIR}/${header} nested)
      if(nested)
        set(${out} TRUE PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# One GoogleTest executable per test folder.
#   obl_test_dir(<name> <folder> [EXCLUDE <subfolders or files...>] [LABELS <labels...>] DEPS <targets...>)
# Tests that start a thread carry the label "threads" so that the
# ThreadSanitizer run can pick them. Without the HTTP test server
# (OBL_HTTP_TEST_SERVER off, cmake/ObTestDeps.cmake) the sources that serve
# over it are left out.
function(obl_test_dir name folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LABELS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  foreach(sub ${ARG_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${sub}(/|$)")
  endforeach()
  if(NOT OBL_HTTP_TEST_SERVER)
    foreach(src ${srcs})
      obl_uses_http_test_server(${src} serves)
      if(serves)
        list(REMOVE_ITEM srcs ${src})
      endif()
    endforeach()
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # gtest_discover_tests splits a list of labels apart, so the labels are
  # joined into one ("engine-threads"); `ctest -L` takes a regular
  # expression, so both -L engine and -L threads still find it.
  string(REPLACE "/" "-" label ${folder})
  foreach(extra ${ARG_LABELS})
    string(APPEND label "-${extra}")
  endforeach()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES LABELS "${label}" TIMEOUT 300)
endfunction()
